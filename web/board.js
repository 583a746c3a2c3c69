// The board: "Today's field" (the game of the day, --daily), and, where a
// board answers, a finished game posted on the player's word, the board's
// Today and All time views with the player's own entry highlighted, and any
// entry watched. Which board is one setting in board.json beside the page;
// on a host without one, or offline, none of its controls show. Names come
// from other players: they reach the page only as text, never as markup.
(function () {
  'use strict';

  var PlayerKey = 'crawlway-player', NameKey = 'crawlway-name', DailyKey = 'crawlway-daily';
  var AlwaysKey = 'crawlway-post-always';
  var Unavailable = 'The board is unavailable.';
  var base = null;        // the board's address, once it has answered
  var configured = null;  // the board board.json names, answering or not
  var shownBoard = 'day'; // the view last shown: 'day' or 'all'

  var start = document.getElementById('start'), ended = document.getElementById('ended');
  var canvas = document.getElementById('canvas');
  var boardView = document.getElementById('board');
  var nameForm = document.getElementById('board-name');
  var list = document.getElementById('board-list');
  var boardSaid = boardView.querySelector('.said');

  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function store(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* storage off: asked again */ }
  }

  // The player, to the board: a random secret made once and kept, of which
  // the board keeps only a hash. Null until the player first posts.
  function player(make) {
    var secret = stored(PlayerKey);
    if (!secret && make) {
      var bytes = new Uint8Array(24), alphabet =
          'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
      crypto.getRandomValues(bytes);
      secret = Array.prototype.map.call(bytes, function (b) { return alphabet[b & 63]; }).join('');
      store(PlayerKey, secret);
      if (stored(PlayerKey) !== secret) return null;
    }
    return secret;
  }

  // --- talking to the board ---------------------------------------------------

  // The board's answer as {status, body}; a board that cannot be reached, or
  // answers other than in JSON, is one that is unavailable (status 0).
  function ask(path, options) {
    return fetch(new URL(path, base).href, options).then(function (response) {
      return response.json().then(function (body) {
        return {status: response.status, body: body || {}};
      }, function () { return {status: 0, body: {}}; });
    }, function () { return {status: 0, body: {}}; });
  }
  // The sentence for an answer that is not the one hoped for.
  function trouble(answer) {
    if (answer.status === 0 || answer.status >= 500) return Unavailable;
    return answer.body.sentence || answer.body.error || Unavailable;
  }

  // board.json names the board: {"board": "/"} is the page's own origin, a
  // whole address another's, and false (as built) none, so that a page on a
  // static host asks for no board that is not there. Asked only when the
  // browser is online, so that the page offline makes no request that must fail; asked
  // again whenever a game ends and whenever the board is wanted, so that a
  // board down when the page loaded is found once it is back. A board that
  // is named and does not answer (other than "not found", which is a host
  // without one) keeps its controls, which say why it cannot be reached.
  // The outcome is marked on the page's root as data-board, "present",
  // "unavailable" or "absent", for whoever waits on it; the promise gives
  // the board's address, or null.
  function lookForBoard() {
    if (base || navigator.onLine === false) return Promise.resolve(base);
    return fetch('board.json', {cache: 'no-cache', credentials: 'same-origin'}).then(function (response) {
      return response.ok ? response.json() : {board: false};
    }).then(function (setting) {
      if (!setting || typeof setting.board !== 'string' || !setting.board) return;
      var address = new URL(setting.board, location.href);
      if (!/\/$/.test(address.pathname)) address.pathname += '/';
      return fetch(new URL('api/health', address).href, {cache: 'no-store'}).then(function (r) {
        if (r.status !== 404) configured = address.href;
        return r.ok ? r.json() : null;
      }, function () { configured = address.href; }).then(function (health) {
        if (health && health.ok === true) base = address.href;
      });
    }).catch(function () { /* no board here: its controls stay hidden */ }).then(function () {
      document.documentElement.dataset.board = base ? 'present' : configured ? 'unavailable' : 'absent';
      showControls();
      return base;
    });
  }
  addEventListener('online', lookForBoard);
  lookForBoard();

  function showControls() {
    // The game's menu names its second entry for the board, and opens it.
    Module.boardPresent = !!(base || configured);
    document.querySelectorAll('.show-board').forEach(function (button) {
      button.hidden = !Module.boardPresent;
    });
    offerPost();
  }
  crawlway.canPost = function (run) { return !!(base || configured) && !!run && !run.posted; };
  // "Post to the board", on the notice for the last game and on the closing
  // screen for the run watched or the last game, until the board has it.
  function offerPost() {
    document.querySelectorAll('.post').forEach(function (button) {
      button.hidden = !crawlway.canPost(crawlway.runForPost(whereIs(button)));
    });
  }
  function whereIs(button) { return button.closest('.notice') ? 'notice' : 'ended'; }

  // --- today's field ----------------------------------------------------------

  // Offered on the start cover with a game of the player's own, and after
  // every game: on its notice the game, back in its menu, starts it; once
  // the game has ended, the page loads anew for it, as for any new game.
  var daily = document.getElementById('daily');
  var wished = false;
  try {
    wished = sessionStorage.getItem(DailyKey) === '1';
    sessionStorage.removeItem(DailyKey);
  } catch (e) { /* storage turned off: nothing wished */ }
  document.querySelectorAll('.daily').forEach(function (button) {
    button.addEventListener('click', function () {
      if (!crawlway.gameStarted()) return crawlway.startGame(['--daily']);
      if (ended.hidden) {
        Module._StartTodaysField();
        return canvas.focus();
      }
      try { sessionStorage.setItem(DailyKey, '1'); } catch (e) { return; }
      crawlway.takeNewest();
    });
  });

  // The page's hooks into the game's callbacks (load.js): each does what it
  // did, then the board's part.
  var ready = Module.onReadyToPlay, runEnded = Module.onRunEnded;
  var gameEnded = Module.onGameEnded;
  Module.onReadyToPlay = function () {
    ready.apply(this, arguments);
    if (crawlway.runOnOffer()) return;
    daily.hidden = false;
    if (wished) {
      start.querySelector('.aim').textContent =
          'Today\'s field: the same first field for every player today.';
      daily.focus();
    }
  };
  Module.onRunEnded = function () {
    runEnded.apply(this, arguments);
    offerPost();
    // Asked again as a game ends, so that a board back since is found; a
    // player who chose so is posted then, before the link is offered.
    lookForBoard().then(postBeforeSharing);
  };
  Module.onGameEnded = function () {
    gameEnded.apply(this, arguments);
    offerPost();
  };
  // The menu's "View Highscore".
  Module.onShowBoard = function () { show(shownBoard, ''); };

  // While a board's window is open the game hears no key press: the name is
  // typed, not played. Releases go through, so that the key that opened the
  // board from the game's menu is not left held. (Keys the page passes to
  // the game come this far.)
  function keepKeys(event) {
    if (boardView.open || nameForm.open) event.stopImmediatePropagation();
  }
  ['keydown', 'keypress'].forEach(function (type) {
    addEventListener(type, keepKeys, true);
  });

  // --- posting ------------------------------------------------------------------

  // Which names are taken is the board's to say, by its one set of rules
  // (docs/board.md): the page only trims the name, counts it against the
  // board's limit as it is typed, and passes it on.
  var NameLength = 16;

  var saidAfterGame = null; // where the post's outcome is told
  var toPost = null;        // the run the name is asked for
  document.querySelectorAll('.post').forEach(function (button) {
    button.addEventListener('click', function () {
      postRun(crawlway.runForPost(whereIs(button)),
              button.closest('.notice') ? document.getElementById('shared-said')
                                        : ended.querySelector('.said'));
    });
  });
  // `run` ({text, level, score}) posted under the player's name, asked for
  // first; the outcome told in `said`, beside what the page says of the run.
  function postRun(run, said) {
    if (!run) return;
    saidAfterGame = said;
    toPost = run;
    var name = stored(NameKey);
    if (name) return post(name);
    askName('', '');
  }
  crawlway.postRun = postRun;
  // The name's length against its limit, as it is typed: nothing is cut.
  var nameInput = nameForm.querySelector('input[name=name]');
  function countName() {
    var length = Array.from(nameInput.value.trim()).length;
    document.getElementById('name-count').textContent = length + ' of ' + NameLength +
        ' characters' + (length > NameLength ? ': too long' : '');
    // The board refuses a name past its length; the page does not send one.
    nameForm.querySelector('button[type=submit]').disabled = length < 1 || length > NameLength;
  }
  nameInput.addEventListener('input', countName);
  nameForm.querySelector('form').addEventListener('submit', function (event) {
    event.preventDefault();
    var name = nameForm.querySelector('input[name=name]').value.trim();
    store(NameKey, name);
    store(AlwaysKey, document.getElementById('board-always').checked ? '1' : '0');
    nameForm.close();
    post(name);
  });
  document.getElementById('board-name-cancel').addEventListener('click', function () {
    nameForm.close();
  });

  // The name asked for: `sentence` is the board's reason when it refused
  // `name`, which stays in the field to be mended.
  function askName(sentence, name) {
    nameInput.value = name || '';
    countName();
    document.getElementById('board-always').checked = stored(AlwaysKey) === '1';
    nameForm.querySelector('[role=status]').textContent = sentence;
    nameForm.showModal();
  }

  // Posts `toPost`; a promise, kept once the outcome is told. `quietly`
  // shows no board after it (a post as the game ends).
  function post(name, quietly) {
    var run = toPost, secret = player(true);
    if (!run) return Promise.resolve();
    if (!secret) {
      tell('The board needs the browser\'s storage to know you again.');
      return Promise.resolve();
    }
    tell('Posting…');
    return lookForBoard().then(function (found) {
      if (!found) return {status: 0, body: {}};
      return ask('api/runs', {
        method: 'POST', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({run: run.text, name: name, player: secret})
      });
    }).then(function (answer) {
      var body = answer.body;
      // A name the board does not take: asked again, with its reason.
      if ((answer.status === 400 || answer.status === 409) && !body.verified &&
          /^(The|That) name/.test(body.error || '')) {
        try { localStorage.removeItem(NameKey); } catch (e) { /* asked again anyway */ }
        if (!quietly) askName(body.error, name);
        return tell(body.error);
      }
      if (!body.verified || (answer.status !== 200 && !body.copy)) return tell(trouble(answer));
      crawlway.runPosted(run.text);
      offerPost();
      // Held for review, or a copy of another player's game: the board's own
      // sentence.
      if (body.held || body.copy) return tell(body.sentence);
      var places = body.places || {}, which = places.day ? 'day' : 'all';
      if (!places.all) return tell(body.sentence);
      // The board keeps each player's best: a worse game leaves it standing.
      return ask(which === 'day' ? 'api/boards/today?top=1' : 'api/boards/all?top=1',
                 {headers: {'X-Crawlway-Player': secret}, cache: 'no-store'}).then(function (read) {
        var you = read.status === 200 ? read.body.you : null;
        var where = you && you.entry !== body.entry
            ? 'Your entry stays at place ' + you.place + (which === 'day'
                  ? ' on today\'s board' : ' of all time') + ': level ' + you.level +
                  ', score ' + you.score + '. This game scored ' + body.score + '.'
            : places.day ? 'Place ' + places.day + ' on today\'s board, ' + places.all +
                           ' of all time.'
            : 'Place ' + places.all + ' of all time.';
        tell(where);
        if (body.entry && !quietly) show(which, where);
      });
    });
  }
  function tell(sentence) {
    if (saidAfterGame) saidAfterGame.textContent = sentence;
  }

  // --- posting before sharing -----------------------------------------------------

  // A player who chose to post each game is posted as the game ends, before
  // the page offers its link: a link shared first could be posted by anyone
  // as theirs. No Share button shows until the board has answered.
  function postBeforeSharing() {
    var name = stored(NameKey), run = crawlway.runForPost('notice');
    if (!base || stored(AlwaysKey) !== '1' || !name || !crawlway.canPost(run)) return;
    document.body.classList.add('posting');
    saidAfterGame = document.getElementById('shared-said');
    toPost = run;
    var done = function () { document.body.classList.remove('posting'); };
    post(name, true).then(function () {
      saidAfterGame.textContent += ' Posted before its link is offered.';
    }).then(done, done);
  }

  // --- the board's view ---------------------------------------------------------

  document.querySelectorAll('.show-board').forEach(function (button) {
    button.addEventListener('click', function () { show(shownBoard, ''); });
  });
  boardView.querySelectorAll('[data-board]').forEach(function (button) {
    button.addEventListener('click', function () { show(button.dataset.board, ''); });
  });
  document.getElementById('board-back').addEventListener('click', function () {
    boardView.close();
  });
  // Back to the game's screen when it is running; a cover keeps its focus.
  [boardView, nameForm].forEach(function (dialog) {
    dialog.addEventListener('close', function () {
      if (start.hidden && ended.hidden && document.getElementById('runs').hidden) canvas.focus();
    });
  });

  // One board's top 100, the player's own entry marked; `sentence` said above.
  function show(which, sentence) {
    shownBoard = which;
    boardView.querySelectorAll('[data-board]').forEach(function (button) {
      button.setAttribute('aria-pressed', String(button.dataset.board === which));
    });
    list.textContent = '';
    boardSaid.textContent = sentence || 'Loading…';
    if (!boardView.open) boardView.showModal();
    var secret = player(false), headers = secret ? {'X-Crawlway-Player': secret} : {};
    lookForBoard().then(function (found) {
      if (!found) return {status: 0, body: {}};
      return ask(which === 'day' ? 'api/boards/today?top=100' : 'api/boards/all?top=100',
                 {headers: headers, cache: 'no-store'});
    }).then(function (answer) {
      if (shownBoard !== which) return;
      if (answer.status !== 200 || !Array.isArray(answer.body.entries)) {
        boardSaid.textContent = trouble(answer);
        return;
      }
      var you = answer.body.you, entries = answer.body.entries;
      entries.forEach(function (entry) { list.appendChild(row(entry, you)); });
      if (you && !entries.some(function (entry) { return entry.entry === you.entry; })) {
        var gap = document.createElement('li');
        gap.className = 'gap';
        gap.textContent = '…';
        list.appendChild(gap);
        list.appendChild(row(you, you));
      }
      if (!sentence)
        boardSaid.textContent = entries.length ? ''
            : which === 'day' ? 'No game of today\'s field yet.' : 'No game posted yet.';
      var mine = list.querySelector('.you');
      if (mine) mine.scrollIntoView({block: 'nearest'});
    });
  }

  // An entry: its place, name, level and score, and Watch. Text only.
  function row(entry, you) {
    var item = document.createElement('li');
    var own = !!you && entry.entry === you.entry;
    item.classList.toggle('you', own);
    [['place', entry.place + '.'], ['name', entry.name],
     ['level', 'level ' + entry.level], ['score', String(entry.score)]].forEach(function (part) {
      var span = document.createElement('span');
      span.className = part[0];
      span.textContent = part[1];
      item.appendChild(span);
    });
    var watchButton = document.createElement('button');
    watchButton.textContent = 'Watch';
    watchButton.setAttribute('aria-label', 'Watch ' + entry.name + '\'s game, place ' + entry.place +
                                          (own ? ', yours' : ''));
    watchButton.addEventListener('click', function () {
      watchEntry(entry, (own ? 'Your entry, ' : entry.name + '\'s entry, ') + 'place ' +
                        entry.place + (shownBoard === 'day' ? ' on today\'s board' : ' of all time'));
    });
    item.appendChild(watchButton);
    return item;
  }

  // An entry's run, fetched and watched as a link's run is.
  function watchEntry(entry, whose) {
    boardSaid.textContent = 'Fetching the run…';
    var secret = player(false);
    ask('api/entries/' + encodeURIComponent(entry.entry) + '/run',
        {cache: 'no-store', headers: secret ? {'X-Crawlway-Player': secret} : {}})
        .then(function (answer) {
          var text = answer.status === 200 && typeof answer.body.run === 'string'
              ? answer.body.run : null;
          if (!text) {
            boardSaid.textContent = trouble(answer);
            return;
          }
          boardView.close();
          offerReport(entry);
          crawlway.watchKept(text, whose);
        });
  }

  // --- reporting ------------------------------------------------------------------

  // While an entry is watched, and on its closing screen, a player may
  // report it to the board's host: once per entry, as the board counts.
  var reportNotice = document.getElementById('report');
  var reported = null; // the entry being watched
  function offerReport(entry) {
    reported = entry;
    document.getElementById('report-text').textContent = entry.name + '\'s game.';
    document.getElementById('report-entry').hidden = false;
    reportNotice.hidden = false;
  }
  document.getElementById('report-entry').addEventListener('click', function (event) {
    var said = document.getElementById('report-text'), secret = player(true);
    if (!reported) return;
    if (!secret) {
      said.textContent = 'The board needs the browser\'s storage to know you again.';
      return;
    }
    said.textContent = 'Reporting…';
    ask('api/entries/' + encodeURIComponent(reported.entry) + '/report',
        {method: 'POST', headers: {'X-Crawlway-Player': secret}}).then(function (answer) {
      said.textContent = answer.status === 200 ? answer.body.sentence : trouble(answer);
      if (answer.status === 200) event.target.hidden = true;
      canvas.focus();
    });
  });
})();
