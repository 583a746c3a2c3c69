// Runs in the page: a link to this page whose fragment holds a run (never
// sent to any server) is read, verified by the game and watched with the
// viewer's controls; a finished game is offered for sharing, and the
// player's best and last run are kept in the browser's storage (the game
// itself keeps nothing). The page hands the game its address as it stands,
// in a file of the game's own file system, as the desktop's command line
// names a file; the game reads it, says what is wrong with it, and gives the
// run back as a link's fragment. The page knows neither the marker of a run
// in a link nor the viewer's buttons.
(function () {
var RunFile = '/tmp/run.txt', RunsKey = 'crawlway-runs', NextKey = 'crawlway-next';
var WhoseKey = 'crawlway-whose';
var start = document.getElementById('start'), ended = document.getElementById('ended');
var canvas = document.getElementById('canvas');

// The run to watch, as the game gave back its fragment, or the text of a
// game to play from its start, as the page before a reload wished (below).
var runToWatch = null, runToPlay = null;
// Whose the run to watch is, in words, as the page before a reload knew it:
// {fragment, words}.
var whoseWished = null;
try {
  runToPlay = sessionStorage.getItem(NextKey);
  sessionStorage.removeItem(NextKey);
  whoseWished = JSON.parse(sessionStorage.getItem(WhoseKey));
  sessionStorage.removeItem(WhoseKey);
} catch (e) { /* storage turned off: nothing wished */ }

var watching = null;   // the run being watched: its fragment
var verdict = null;    // the game's verdict on it: {verified, level, score, partsIn, sentence}
var lastRun = null;    // this page's last finished game: {text, level, score, when, posted}
var whose = null;      // whose the run watched is, in words, or null for a stranger's
var sharedNotice = document.getElementById('shared');

function pageAddress() { return location.href.split('#')[0]; }

function storedRuns() {
  try { return JSON.parse(localStorage.getItem(RunsKey)) || {}; } catch (e) { return {}; }
}
function storeRuns(runs) {
  try {
    if (runs.best || runs.last) localStorage.setItem(RunsKey, JSON.stringify(runs));
    else localStorage.removeItem(RunsKey);
  } catch (e) { /* storage turned off or full: the runs are not kept */ }
}

// The game's exported call `name` with a string and a number, made directly:
// while the game's main loop waits for the page, Emscripten's ccall would
// answer with a promise of the loop's end instead of the call's result. A
// string the call returns is read back.
function callGame(name, text, number, returnsText) {
  var size = Module.lengthBytesUTF8(text) + 1, at = Module._malloc(size);
  Module.stringToUTF8(text, at, size);
  try {
    var result = Module['_' + name](at, number || 0);
    return returnsText ? (result ? Module.UTF8ToString(result) : null) : result;
  } finally {
    Module._free(at);
  }
}

// What the game makes of `text` (a whole address, or a run kept by an
// earlier version of this page, which kept a run without its marker): its
// run as a link's fragment, or the sentence that says why there is none.
function readRun(text) {
  Module.FS.writeFile(RunFile, text);
  var problem = callGame('RunProblem', RunFile, 0, true);
  if (problem) return {problem: problem};
  return {fragment: callGame('RunFragmentOf', RunFile, 0, true)};
}
function linkTo(text) {
  var read = readRun(text);
  return read.fragment ? pageAddress() + read.fragment : null;
}

// The start cover, once the game's code is ready: what the address holds.
// An address too long for any run is refused before it is read.
crawlway.readyForRuns = function () {
  showRunsButtons();
  if (runToPlay) {
    setAim('A new game from where the run started: the same field, the buttons yours.');
    return;
  }
  // The address is read once: each reading copies it, however long it is.
  var address = location.href, hash = address.indexOf('#');
  if (hash < 0 || hash === address.length - 1) return;
  var tooLong = Module._RunLengthProblem(address.length);
  var read = tooLong ? {problem: Module.UTF8ToString(tooLong)} : readRun(address);
  var page = address.slice(0, hash);
  if (read.problem) {
    setAim('This link\'s run cannot be watched. ' + read.problem);
    history.replaceState(null, '', page);
    return;
  }
  runToWatch = read.fragment;
  history.replaceState(null, '', page + runToWatch);
  whose = whoseOf(runToWatch);
  setAim((whose || 'A run shared with you') +
         ', to watch as it was played: checked first, then frame for frame.');
  document.getElementById('own').hidden = false;
  // Two choices are room enough on the cover.
  start.querySelector('.show-runs').remove();
};
function setAim(sentence) { start.querySelector('.aim').textContent = sentence; }

// The player's own runs are named so: a kept run by the day it was played,
// a board's entry as the page that fetched it named it.
var Months = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
              'September', 'October', 'November', 'December'];
function dayOf(run) {
  if (!run.when) return '';
  var date = new Date(run.when);
  return ' of ' + date.getDate() + ' ' + Months[date.getMonth()];
}
function keptRun(fragment) {
  var runs = storedRuns();
  return [runs.best, runs.last].filter(function (run) {
    return run && run.text === fragment;
  })[0] || null;
}
function whoseOf(fragment) {
  if (whoseWished && whoseWished.fragment === fragment) return whoseWished.words;
  var kept = keptRun(fragment);
  return kept ? 'Your game' + dayOf(kept) : null;
}
crawlway.runOnOffer = function () { return runToWatch ? 'watch' : runToPlay ? 'play' : null; };

// What the start button gives the game.
crawlway.gameArguments = function () {
  var text = runToWatch || runToPlay;
  if (!text) return [];
  Module.FS.writeFile(RunFile, text);
  if (!runToWatch) return ['--play', RunFile];
  watch(text);
  return ['--watch', RunFile];
};

document.getElementById('own').addEventListener('click', function () {
  runToWatch = null;
  history.replaceState(null, '', pageAddress());
  crawlway.startGame([]);
});

// --- watching ---------------------------------------------------------------

function watch(fragment) {
  watching = fragment;
  verdict = null;
  whose = whoseOf(fragment);
  document.getElementById('whose').textContent = whose ? whose + '.' : '';
  history.replaceState(null, '', pageAddress() + fragment);
  document.body.classList.add('watching');
  crawlway.fit();
}

// The verdict, given by the game before it shows the run: its own sentence,
// and the levels to go to, up to the last one the run reached.
crawlway.runVerdict = function (given) {
  if (!watching || verdict !== null) return;
  verdict = given;
  var said = document.getElementById('verdict');
  said.textContent = verdict.sentence;
  said.classList.toggle('parts', !verdict.verified);
  said.classList.add('heard');
  var jump = document.getElementById('level-jump');
  for (var n = 1; n <= verdict.level; n++) {
    var option = document.createElement('option');
    option.value = option.textContent = 'Level ' + n;
    jump.appendChild(option);
  }
  jump.disabled = false;
  crawlway.fit();
};

// The viewer's commands, by the names the game knows them by.
function command(name, argument) { callGame('ViewerCommandNamed', name, argument); }
document.querySelectorAll('#viewer [data-command]').forEach(function (button) {
  button.addEventListener('click', function () { command(button.dataset.command); });
});
document.getElementById('level-jump').addEventListener('change', function (event) {
  var level = event.target.selectedIndex;
  if (level < 1) return;
  command('level', level);
  event.target.selectedIndex = 0;
  canvas.focus();
});

// --- a game's end -------------------------------------------------------------

// A game of the player's own ended: kept as the last run, and as the best
// when no run kept scored more; offered at once.
crawlway.runEnded = function (fragment, level, score) {
  lastRun = {text: fragment, level: level, score: score, when: Date.now()};
  var runs = storedRuns();
  runs.last = lastRun;
  if (!runs.best || score > runs.best.score ||
      (score === runs.best.score && level > runs.best.level))
    runs.best = lastRun;
  storeRuns(runs);
  showRunsButtons();
  document.getElementById('shared-text').textContent = describe(lastRun) + '.';
  document.getElementById('shared-said').textContent = '';
  sharedNotice.hidden = false;
  noticeUnseen = true;
  clearTimeout(readyTimer);
  readyTimer = 0;
  delete sharedNotice.dataset.ready;
};
function describe(run) { return 'Level ' + run.level + ', score ' + run.score; }

// After a game, its notice comes before the game's menu: until the player
// has chosen one of its buttons, or closed it, neither keys nor taps reach
// the game, whose menu would start the next game on any confirm and put
// this one's offer away. The first of its choices takes the keyboard.
var noticeUnseen = false;
function noticeSeen() { noticeUnseen = false; }
crawlway.inputHeld = function () { return noticeUnseen && !sharedNotice.hidden; };
// Told when play stops: the notice shows from then on.
crawlway.runStill = function () {
  if (!crawlway.inputHeld()) return;
  if (!readyTimer) readyTimer = setTimeout(function () { sharedNotice.dataset.ready = ''; }, TapsAfter);
  var first = sharedNotice.querySelector('button:not([hidden])');
  if (first) first.focus();
};
// A tap meant for the field as the game ended must not land on the notice
// that appears under the finger then: its buttons take taps and clicks (keys
// at once) only once it has stood for a moment, which data-ready marks.
var TapsAfter = 500, readyTimer = 0;
sharedNotice.addEventListener('click', function (event) {
  if (event.detail && !('ready' in sharedNotice.dataset)) {
    event.stopImmediatePropagation();
    event.preventDefault();
  }
}, true);
// A click on the game's screen would take the keyboard from the notice.
canvas.addEventListener('focus', function () { crawlway.runStill(); });
sharedNotice.addEventListener('click', function (event) {
  if (event.target.closest('button')) noticeSeen();
});
document.getElementById('shared-close').addEventListener('click', function () {
  sharedNotice.hidden = true;
  canvas.focus();
});
// Keys after the game pass by it; Escape closes the notice. Releases go
// through, so that no button the game saw pressed stays held.
['keydown', 'keypress'].forEach(function (type) {
  addEventListener(type, function (event) {
    if (!crawlway.inputHeld()) return;
    event.stopImmediatePropagation();
    if (type === 'keydown' && event.key === 'Escape') {
      noticeSeen();
      sharedNotice.hidden = true;
      canvas.focus();
    }
  }, true);
});

// The next game begins: the last one's offer goes.
crawlway.runPlayed = function () {
  sharedNotice.hidden = true;
  noticeSeen();
};
// The page's last finished game, for the board to post: {text, level, score}.
crawlway.lastRun = function () { return lastRun; };
crawlway.watchKept = function (text, words) { watchKept(text, words); };

// The run a Post button offers: on the notice the last game; on the closing
// screen the run just watched when it is one of the player's own kept runs
// (another's is not the player's to post), else the last game. Null when
// there is none or it is on the board already.
crawlway.runForPost = function (where) {
  var run = where === 'ended' && watching ? keptRun(watching) : lastRun;
  if (run && run === lastRun) {
    var kept = keptRun(run.text);
    if (kept && kept.posted) run.posted = true;
  }
  return run && !run.posted ? run : null;
};
// A run the board took: kept as posted, and no longer offered.
crawlway.runPosted = function (text) {
  if (lastRun && lastRun.text === text) lastRun.posted = true;
  var runs = storedRuns();
  [runs.best, runs.last].forEach(function (run) { if (run && run.text === text) run.posted = true; });
  storeRuns(runs);
  if (!runsCover.hidden) listRuns();
};

// The closing message: after a run watched, its verdict and what may follow.
crawlway.gameEnded = function () {
  sharedNotice.hidden = true;
  noticeSeen();
  var again = document.getElementById('again');
  if (watching) {
    document.body.classList.remove('watching');
    document.getElementById('ended-text').textContent =
        (verdict ? verdict.sentence : 'The run could not be checked') + '.';
    again.hidden = true;
    document.getElementById('watch-again').hidden = false;
    document.getElementById('play-this').hidden = false;
    document.getElementById('new-game').hidden = false;
    crawlway.fit();
  }
  ended.querySelector('.share').hidden = !watching && !lastRun;
  showRunsButtons();
  (watching ? document.getElementById('watch-again') : again).focus();
};

// Each loads the page anew, which starts the game afresh.
document.getElementById('again').addEventListener('click', function () { crawlway.takeNewest(); });
document.getElementById('watch-again').addEventListener('click', function () {
  crawlway.takeNewest();
});
document.getElementById('new-game').addEventListener('click', function () {
  history.replaceState(null, '', pageAddress());
  crawlway.takeNewest();
});
document.getElementById('play-this').addEventListener('click', function () { playFrom(watching); });
function playFrom(text) {
  try { sessionStorage.setItem(NextKey, text); } catch (e) { return; }
  history.replaceState(null, '', pageAddress());
  crawlway.takeNewest();
}

// --- sharing --------------------------------------------------------------------

// A phone's share sheet; elsewhere, or when the sheet is refused, the
// clipboard; failing that, the link shown to copy by hand. `words` say what
// the run reached, `said` is the line that tells what happened.
function share(text, words, said) {
  var link = linkTo(text);
  if (!link) return;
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
    var said = button.closest('.notice') ? document.getElementById('shared-said')
                                          : ended.querySelector('.said');
    if (watching)
      share(watching, verdict ? describe(verdict).toLowerCase() : 'a shared run', said);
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
    words.textContent = entry[0] + ': ' + (run.when ? 'your game' + dayOf(run) + ', ' : '') +
                        describe(run).toLowerCase();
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
    // Post, for a run the board has not taken yet, wherever a board is set.
    var postButton = document.createElement('button');
    postButton.textContent = 'Post';
    postButton.setAttribute('aria-label', 'Post the ' + entry[0].toLowerCase() + ' run to the board');
    postButton.hidden = !(crawlway.canPost && crawlway.canPost(run));
    postButton.addEventListener('click', function () {
      crawlway.postRun(run, runsCover.querySelector('.said'));
    });
    list.append(words, watchButton, shareButton, postButton);
  });
  if (!list.childNodes.length) list.textContent = 'No runs kept.';
}
// Before the game has run, at once; after, with the page loaded anew.
function watchKept(text, words) {
  var link = linkTo(text);
  if (!link) return;
  runsCover.hidden = true;
  var fragment = link.slice(pageAddress().length);
  if (words) whoseWished = {fragment: fragment, words: words};
  if (crawlway.gameStarted()) {
    if (words) {
      try { sessionStorage.setItem(WhoseKey, JSON.stringify(whoseWished)); } catch (e) { /* unnamed */ }
    }
    history.replaceState(null, '', link);
    return crawlway.takeNewest();
  }
  runToWatch = fragment;
  crawlway.startGame(crawlway.gameArguments());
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
})();
