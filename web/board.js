// The board: "Today's field" (the game of the day, --daily), and, where a
// board answers, a finished game posted on the player's word, the board's
// Today and All time views with the player's own entry highlighted, and any
// entry watched. Which board is one setting in board.json beside the page;
// on a host without one, or offline, none of its controls show. Names come
// from other players: they reach the page only as text, never as markup.
(function () {
  'use strict';

  var PlayerKey = 'crawlway-player', NameKey = 'crawlway-name', DailyKey = 'crawlway-daily';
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
  // whole address another's, and false (as built) none, so that a page on a
  // static host asks for no board that is not there. Asked only when the
  // browser is online, so that the page offline makes no request that must
  // fail.
  // The outcome is marked on the page's root as data-board, "present" or
  // "absent", for whoever waits on it.
  function lookForBoard() {
    if (base || navigator.onLine === false) return;
    fetch('board.json', {cache: 'no-cache', credentials: 'same-origin'}).then(function (response) {
      return response.ok ? response.json() : {board: false};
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

  // 1 to 16 printable characters, none of them a control or a change of
  // writing direction; the board has the last word.
  var Unprintable = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;
  function nameProblem(name) {
    var length = Array.from(name).length;
    if (length < 1 || length > 16) return 'A name is 1 to 16 characters long.';
    if (Unprintable.test(name)) return 'A name holds only printable characters.';
    return null;
  }

  var saidAfterGame = null; // where the post's outcome is told
  document.querySelectorAll('.post').forEach(function (button) {
    button.addEventListener('click', function () {
      saidAfterGame = button.closest('.notice') ? document.getElementById('shared-text')
                                                : ended.querySelector('.said');
      var name = stored(NameKey);
      if (name) return post(name);
      nameForm.querySelector('input').value = '';
      nameForm.querySelector('.said').textContent = '';
      nameForm.showModal();
    });
  });
  nameForm.querySelector('form').addEventListener('submit', function (event) {
    event.preventDefault();
    var name = nameForm.querySelector('input').value.trim();
    var problem = nameProblem(name);
    if (problem) {
      nameForm.querySelector('.said').textContent = problem;
      return;
    }
    store(NameKey, name);
    nameForm.close();
    post(name);
  });
  document.getElementById('board-name-cancel').addEventListener('click', function () {
    nameForm.close();
  });

  function post(name) {
    var run = crawlway.lastRun(), secret = player(true);
    if (!secret) return tell('The board needs the browser\'s storage to know you again.');
    tell('Posting…');
    ask('api/runs', {
      method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({run: run.text, name: name, player: secret})
    }).then(function (answer) {
      if (answer.status !== 200 || !answer.body.verified) return tell(trouble(answer));
      posted = run.text;
      offerPost();
      var places = answer.body.places || {};
      // No place: the same run was on the board already, under its first poster.
      var where = places.day ? 'Place ' + places.day + ' on today\'s board, ' +
                               places.all + ' of all time.'
                : places.all ? 'Place ' + places.all + ' of all time.'
                             : answer.body.sentence + '; already on the board.';
      tell(where);
      if (answer.body.entry) show(places.day ? 'day' : 'all', where);
    });
  }
  function tell(sentence) {
    if (saidAfterGame) saidAfterGame.textContent = sentence;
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

  // An entry's run, fetched and watched as a link's run is.
  function watchEntry(entry) {
    boardSaid.textContent = 'Fetching the run…';
    ask('api/entries/' + encodeURIComponent(entry.entry) + '/run', {cache: 'no-store'})
        .then(function (answer) {
          var text = answer.status === 200 && typeof answer.body.run === 'string'
              ? answer.body.run : null;
          if (!text) {
            boardSaid.textContent = trouble(answer);
            return;
          }
          boardView.close();
          crawlway.watchKept(text);
        });
  }
})();
