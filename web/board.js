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
  var posted = null;      // the text of the run last posted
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
  // whole address another's, and false none. Asked only when the browser is
  // online, so that the page offline makes no request that must fail.
  // The outcome is marked on the page's root as data-board, "present" or
  // "absent", for whoever waits on it.
  function lookForBoard() {
    if (base || navigator.onLine === false) return;
    fetch('board.json', {cache: 'no-cache', credentials: 'same-origin'}).then(function (response) {
      return response.ok ? response.json() : {board: '/'};
    }).then(function (setting) {
      if (!setting || typeof setting.board !== 'string' || !setting.board) return;
      var address = new URL(setting.board, location.href);
      if (!/\/$/.test(address.pathname)) address.pathname += '/';
      return fetch(new URL('api/health', address).href, {cache: 'no-store'}).then(function (r) {
        return r.ok ? r.json() : null;
      }).then(function (health) {
        if (health && health.ok === true) {
          base = address.href;
          showControls();
        }
      });
    }).catch(function () { /* no board here: its controls stay hidden */ }).then(function () {
      document.documentElement.dataset.board = base ? 'present' : 'absent';
    });
  }
  addEventListener('online', lookForBoard);
  lookForBoard();

  function showControls() {
    document.querySelectorAll('.show-board').forEach(function (button) { button.hidden = false; });
    offerPost();
  }
  // "Post to the board", for the player's last game until it is posted.
  function offerPost() {
    var run = crawlway.lastRun();
    document.querySelectorAll('.post').forEach(function (button) {
      button.hidden = !base || !run || run.text === posted;
    });
  }

  // --- today's field ----------------------------------------------------------

  // Offered on the start cover with a game of the player's own; after a
  // game, the page loads anew for it, as for any new game.
  var daily = document.getElementById('daily');
  var wished = false;
  try {
    wished = sessionStorage.getItem(DailyKey) === '1';
    sessionStorage.removeItem(DailyKey);
  } catch (e) { /* storage turned off: nothing wished */ }
  daily.addEventListener('click', function () {
    if (crawlway.gameStarted()) {
      try { sessionStorage.setItem(DailyKey, '1'); } catch (e) { return; }
      return crawlway.takeNewest();
    }
    crawlway.startGame(['--daily']);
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
    postBeforeSharing();
  };
  Module.onGameEnded = function () {
    gameEnded.apply(this, arguments);
    offerPost();
  };

  // While a board's window is open the game hears no key: the name is typed,
  // not played. (Keys the page passes to the game come this far.)
  function keepKeys(event) {
    if (boardView.open || nameForm.open) event.stopImmediatePropagation();
  }
  ['keydown', 'keypress', 'keyup'].forEach(function (type) {
    addEventListener(type, keepKeys, true);
  });

  // --- posting ------------------------------------------------------------------

  // Which names are taken is the board's to say, by its one set of rules
  // (docs/board.md): the page only trims and passes the name on.

  var saidAfterGame = null; // where the post's outcome is told
  document.querySelectorAll('.post').forEach(function (button) {
    button.addEventListener('click', function () {
      saidAfterGame = button.closest('.notice') ? document.getElementById('shared-text')
                                                : ended.querySelector('.said');
      var name = stored(NameKey);
      if (name) return post(name);
      askName('');
    });
  });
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

  // The name asked for, with the board's sentence when it refused the last.
  function askName(sentence) {
    nameForm.querySelector('input[name=name]').value = sentence ? stored(NameKey) || '' : '';
    document.getElementById('board-always').checked = stored(AlwaysKey) === '1';
    nameForm.querySelector('.said').textContent = sentence;
    nameForm.showModal();
  }

  // Posts the last game; a promise of the sentence told. `quietly` shows no
  // board after it (a post as the game ends).
  function post(name, quietly) {
    var run = crawlway.lastRun(), secret = player(true);
    if (!secret) {
      tell('The board needs the browser\'s storage to know you again.');
      return Promise.resolve();
    }
    tell('Posting…');
    return ask('api/runs', {
      method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({run: run.text, name: name, player: secret})
    }).then(function (answer) {
      var body = answer.body;
      // A name the board does not take: asked again, with its reason.
      if ((answer.status === 400 || answer.status === 409) && !body.verified &&
          /^(The|That) name/.test(body.error || '')) {
        try { localStorage.removeItem(NameKey); } catch (e) { /* asked again anyway */ }
        if (!quietly) askName(body.error);
        return tell(body.error);
      }
      if (!body.verified || (answer.status !== 200 && !body.copy)) return tell(trouble(answer));
      posted = run.text;
      offerPost();
      var places = body.places || {};
      // Held for review, a copy, or no better than the player's entry: the
      // board's own sentence.
      if (body.held || body.copy || !body.entry) return tell(body.sentence);
      var where = places.day ? 'Place ' + places.day + ' on today\'s board, ' +
                               places.all + ' of all time.'
                : 'Place ' + places.all + ' of all time.';
      tell(where);
      if (!quietly) show(places.day ? 'day' : 'all', where);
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
    var name = stored(NameKey);
    if (!base || stored(AlwaysKey) !== '1' || !name || !crawlway.lastRun()) return;
    document.body.classList.add('posting');
    saidAfterGame = document.getElementById('shared-text');
    var game = saidAfterGame.textContent; // "Level 1, score 40."
    var done = function () { document.body.classList.remove('posting'); };
    post(name, true).then(function () {
      saidAfterGame.textContent = game + ' ' + saidAfterGame.textContent +
                                  ' Posted before its link is offered.';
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
    ask(which === 'day' ? 'api/boards/today?top=100' : 'api/boards/all?top=100',
        {headers: headers, cache: 'no-store'}).then(function (answer) {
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
    watchButton.addEventListener('click', function () { watchEntry(entry); });
    item.appendChild(watchButton);
    return item;
  }

  // An entry's run, fetched and watched as a link's run is. A day's runs
  // are the player's own to watch until the day's board closes.
  function watchEntry(entry) {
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
          crawlway.watchKept(text);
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
