// Runs in the page: a link to this page whose fragment holds a run
// ("#run=…", never sent to any server) is checked, verified by the game and
// watched with the viewer's controls; a finished game is offered for
// sharing, and the player's best and last run are kept in the browser's
// storage (the game itself keeps nothing). The game reads a run from a file
// of its own file system, as the desktop's does from its command line.

var RunFile = '/tmp/run.txt', RunsKey = 'crawlway-runs', NextKey = 'crawlway-next';

// The run of the link the page was opened with, or of a game to play from
// its start, as the page before a reload wished (below); null without.
var runToWatch = null, runToPlay = null;
var linkText = location.hash.indexOf('#run=') === 0 ? location.hash.slice(5) : null;
try {
  runToPlay = sessionStorage.getItem(NextKey);
  sessionStorage.removeItem(NextKey);
} catch (e) { /* storage turned off: nothing wished */ }

var watching = null;   // the run being watched: its text
var verdict = null;    // the game's verdict on it
var lastRun = null;    // this page's last finished game: {text, level, score}
var sharedNotice = document.getElementById('shared');

function pageAddress() { return location.href.split('#')[0]; }
function linkTo(text) { return pageAddress() + '#run=' + text; }

function storedRuns() {
  try { return JSON.parse(localStorage.getItem(RunsKey)) || {}; } catch (e) { return {}; }
}
function storeRuns(runs) {
  try {
    if (runs.best || runs.last) localStorage.setItem(RunsKey, JSON.stringify(runs));
    else localStorage.removeItem(RunsKey);
  } catch (e) { /* storage turned off or full: the runs are not kept */ }
}

// Null when the game can watch `text`, else the sentence that says why not:
// the game's own decoding, on the file it would read.
function runProblem(text) {
  Module.FS.writeFile(RunFile, text);
  return Module.ccall('RunProblem', 'string', ['string'], [RunFile]);
}

// The start cover, once the game's code is ready: what the link holds.
function readyForRuns() {
  showRunsButtons();
  if (runToPlay) {
    setAim('A new game from where the run started: the same field, the buttons yours.');
  } else if (linkText !== null) {
    var problem = runProblem(linkText);
    if (problem) {
      setAim('This link\'s run cannot be watched. ' + problem);
      history.replaceState(null, '', pageAddress());
    } else {
      runToWatch = linkText;
      setAim('A run shared with you, to watch as it was played: checked first, then frame for frame.');
      document.getElementById('own').hidden = false;
      // Two choices are room enough on the cover.
      start.querySelector('.show-runs').remove();
    }
  }
}
function setAim(sentence) { start.querySelector('.aim').textContent = sentence; }

// What the start button gives the game.
function gameArguments() {
  var text = runToWatch || runToPlay;
  if (!text) return [];
  Module.FS.writeFile(RunFile, text);
  if (!runToWatch) return ['--play', RunFile];
  watch(text);
  return ['--watch', RunFile];
}

document.getElementById('own').addEventListener('click', function () {
  runToWatch = null;
  history.replaceState(null, '', pageAddress());
  startGame([]);
});

// --- watching ---------------------------------------------------------------

function watch(text) {
  watching = text;
  verdict = null;
  history.replaceState(null, '', linkTo(text));
  document.body.classList.add('watching');
  fit();
}

// The verdict, said by the game before it shows the run: true when `line`
// was one.
function heardVerdict(line) {
  if (!watching || verdict !== null) return false;
  verdict = line;
  var said = document.getElementById('verdict');
  said.textContent = line;
  said.classList.toggle('parts', line.indexOf('Verified: ') !== 0);
  // The levels to go to: those the verdict names, up to the last.
  var level = Number((/level (\d+)/.exec(line) || [])[1]) || 1;
  var jump = document.getElementById('level-jump');
  for (var n = 1; n <= level; n++) {
    var option = document.createElement('option');
    option.value = option.textContent = 'Level ' + n;
    jump.appendChild(option);
  }
  jump.disabled = false;
  fit();
  return true;
}

// The viewer's commands, as the handheld's buttons the game watches with.
function press(buttons) {
  buttons.forEach(function (button) {
    send('press', button);
    send('release', button);
  });
}
viewer.querySelectorAll('[data-watch]').forEach(function (button) {
  button.addEventListener('click', function () {
    press(button.dataset.watch.split(' ').map(Number));
  });
});
document.getElementById('level-jump').addEventListener('change', function (event) {
  var level = event.target.selectedIndex;
  if (level < 1) return;
  // From the start, then level by level.
  var buttons = [12];
  for (var n = 1; n < level; n++) buttons.push(4);
  press(buttons);
  event.target.selectedIndex = 0;
  canvas.focus();
});

// --- a game's end -------------------------------------------------------------

// A game of the player's own ended: kept as the last run, and as the best
// when no run kept scored more; offered at once.
function runEnded(text, level, score) {
  lastRun = {text: text, level: level, score: score};
  var runs = storedRuns();
  runs.last = lastRun;
  if (!runs.best || score > runs.best.score ||
      (score === runs.best.score && level > runs.best.level))
    runs.best = lastRun;
  storeRuns(runs);
  showRunsButtons();
  document.getElementById('shared-text').textContent = describe(lastRun) + '.';
  sharedNotice.hidden = false;
}
function describe(run) { return 'Level ' + run.level + ', score ' + run.score; }

// The next game begins: the last one's offer goes.
function runPlayed() { sharedNotice.hidden = true; }

// The closing message: after a run watched, its verdict and what may follow.
function gameEnded() {
  sharedNotice.hidden = true;
  var again = document.getElementById('again');
  if (watching) {
    document.body.classList.remove('watching');
    document.getElementById('ended-text').textContent =
        (verdict || 'The run could not be checked.') + '.';
    again.hidden = true;
    document.getElementById('watch-again').hidden = false;
    document.getElementById('play-this').hidden = false;
  }
  ended.querySelector('.share').hidden = !watching && !lastRun;
  showRunsButtons();
  (watching ? document.getElementById('watch-again') : again).focus();
}

// Both load the page anew, which starts the game afresh.
document.getElementById('watch-again').addEventListener('click', function () { takeNewest(); });
document.getElementById('play-this').addEventListener('click', function () { playFrom(watching); });
function playFrom(text) {
  try { sessionStorage.setItem(NextKey, text); } catch (e) { return; }
  history.replaceState(null, '', pageAddress());
  takeNewest();
}

// --- sharing --------------------------------------------------------------------

// A phone's share sheet; elsewhere, or when the sheet is refused, the
// clipboard; failing that, the link shown to copy by hand. `words` say what
// the run reached, `said` is the line that tells what happened.
function share(text, words, said) {
  var link = linkTo(text);
  if (navigator.share && document.body.classList.contains('touch')) {
    navigator.share({title: 'Crawlway', text: 'A run of Crawlway: ' + words, url: link})
        .then(function () { said.textContent = 'Shared.'; }, function (reason) {
          if (reason && reason.name === 'AbortError') return;
          copy(link, said);
        });
  } else {
    copy(link, said);
  }
}
function copy(link, said) {
  function byHand() {
    said.textContent = '';
    var field = document.createElement('input');
    field.value = link;
    field.readOnly = true;
    field.setAttribute('aria-label', 'The link to the run');
    said.append('Copy the link: ', field);
    field.select();
  }
  if (!navigator.clipboard || !window.isSecureContext) return byHand();
  navigator.clipboard.writeText(link).then(function () {
    said.textContent = 'The link is copied.';
  }, byHand);
}
// The run watched, as its verdict has it, or the player's last.
document.querySelectorAll('.share').forEach(function (button) {
  button.addEventListener('click', function () {
    var said = button.closest('.notice') ? document.getElementById('shared-text')
                                          : ended.querySelector('.said');
    var reached = /level \d+, score \d+/.exec(verdict || '');
    if (watching) share(watching, reached ? reached[0] : 'a shared run', said);
    else share(lastRun.text, describe(lastRun).toLowerCase(), said);
  });
});

// --- the runs kept --------------------------------------------------------------

var runsCover = document.getElementById('runs'), cameFrom = null;
function showRunsButtons() {
  var runs = storedRuns();
  document.querySelectorAll('.show-runs').forEach(function (button) {
    button.hidden = !runs.best && !runs.last;
  });
}
function listRuns() {
  var runs = storedRuns(), list = document.getElementById('runs-list');
  list.textContent = '';
  [['Best', runs.best], ['Last', runs.last]].forEach(function (entry) {
    if (!entry[1]) return;
    var run = entry[1], words = document.createElement('span');
    words.textContent = entry[0] + ': ' + describe(run).toLowerCase();
    var watchButton = document.createElement('button');
    watchButton.textContent = 'Watch';
    watchButton.setAttribute('aria-label', 'Watch the ' + entry[0].toLowerCase() + ' run');
    watchButton.addEventListener('click', function () { watchKept(run.text); });
    var shareButton = document.createElement('button');
    shareButton.textContent = 'Share';
    shareButton.setAttribute('aria-label', 'Share the ' + entry[0].toLowerCase() + ' run');
    shareButton.addEventListener('click', function () {
      share(run.text, describe(run).toLowerCase(), runsCover.querySelector('.said'));
    });
    list.append(words, watchButton, shareButton);
  });
  if (!list.childNodes.length) list.textContent = 'No runs kept.';
}
// Before the game has run, at once; after, with the page loaded anew.
function watchKept(text) {
  runsCover.hidden = true;
  if (gameStarted) {
    history.replaceState(null, '', linkTo(text));
    return takeNewest();
  }
  runToWatch = text;
  startGame(gameArguments());
}
document.querySelectorAll('.show-runs').forEach(function (button) {
  button.addEventListener('click', function () {
    cameFrom = button.closest('.cover');
    cameFrom.hidden = true;
    listRuns();
    runsCover.querySelector('.said').textContent = '';
    runsCover.hidden = false;
    document.getElementById('runs-back').focus();
  });
});
document.getElementById('runs-back').addEventListener('click', function () {
  runsCover.hidden = true;
  cameFrom.hidden = false;
  showRunsButtons();
});
document.getElementById('forget').addEventListener('click', function () {
  storeRuns({});
  listRuns();
  runsCover.querySelector('.said').textContent = 'Forgotten.';
});
