// Loading the game: each of its files checked against the hash this build
// gave it (`build`, written into the page by Site.cmake), a sentence and a
// reload that fetches afresh whenever a file fails or the game cannot start,
// and a new version offered, never forced, once one is ready.
(function () {
var canvas = document.getElementById('canvas'), start = document.getElementById('start');
var ended = document.getElementById('ended'), play = document.getElementById('play');
var failed = false;

// What went wrong, in a sentence, on the page's own cover: never a page
// left waiting.
function fail(sentence) {
  if (failed) return;
  failed = true;
  console.info('Crawlway: ' + sentence);
  if (crawlway.letGoOfAll) crawlway.letGoOfAll();
  start.hidden = true;
  ended.hidden = true;
  canvas.hidden = true;
  document.getElementById('failed-text').textContent = sentence;
  document.getElementById('failed').hidden = false;
  document.getElementById('reload').focus();
}

// A reload after a failure fetches the game's files past the browser's
// cache, which may hold a broken copy under the same name (index.html reads
// the wish back into `afresh`); a new version waiting in the worker takes
// over first.
function reloadAfresh() {
  try { sessionStorage.setItem('crawlway-afresh', '1'); } catch (e) { /* as above */ }
  crawlway.takeNewest();
}

// --- checking a file against its hash ------------------------------------

function hex(words) {
  return Array.prototype.map.call(words, function (v) {
    return ('0000000' + (v >>> 0).toString(16)).slice(-8);
  }).join('');
}

// SHA-256 for pages without crypto.subtle, which browsers give only to
// secure pages (https, localhost): a game served on a plain http:// address
// on a home network must check its files too.
function sha256(bytes) {
  var k = [], h = [], n = 0;
  // The first 32 bits of the fractional parts of the first 64 primes' cube
  // roots, and of the first 8 primes' square roots.
  for (var c = 2; n < 64; c++) {
    for (var d = 2; d * d <= c && c % d; d++);
    if (d * d > c) {
      if (n < 8) h[n] = Math.pow(c, 1 / 2) * 4294967296 | 0;
      k[n++] = Math.pow(c, 1 / 3) * 4294967296 | 0;
    }
  }
  var length = bytes.length, size = (length + 72) & ~63;
  var padded = new Uint8Array(size);
  padded.set(bytes);
  padded[length] = 0x80;
  var view = new DataView(padded.buffer), w = new Int32Array(64);
  view.setUint32(size - 8, Math.floor(length / 0x20000000));
  view.setUint32(size - 4, length * 8 >>> 0);
  for (var at = 0; at < size; at += 64) {
    for (var i = 0; i < 16; i++) w[i] = view.getInt32(at + 4 * i);
    for (i = 16; i < 64; i++) {
      var a = w[i - 15], b = w[i - 2];
      w[i] = ((a >>> 7 | a << 25) ^ (a >>> 18 | a << 14) ^ a >>> 3) + w[i - 16] +
             ((b >>> 17 | b << 15) ^ (b >>> 19 | b << 13) ^ b >>> 10) + w[i - 7] | 0;
    }
    var s = h.slice();
    for (i = 0; i < 64; i++) {
      var e = s[4], x = s[0];
      var t1 = s[7] + ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7)) +
               (e & s[5] ^ ~e & s[6]) + k[i] + w[i] | 0;
      var t2 = ((x >>> 2 | x << 30) ^ (x >>> 13 | x << 19) ^ (x >>> 22 | x << 10)) +
               (x & s[1] ^ x & s[2] ^ s[1] & s[2]) | 0;
      s.pop();
      s.unshift(t1 + t2 | 0);
      s[4] = s[4] + t1 | 0;
    }
    for (i = 0; i < 8; i++) h[i] = h[i] + s[i] | 0;
  }
  return hex(h);
}

function digest(buffer) {
  if (!window.crypto || !crypto.subtle) return Promise.resolve(sha256(new Uint8Array(buffer)));
  return crypto.subtle.digest('SHA-256', buffer).then(function (d) {
    var view = new DataView(d), words = [];
    for (var i = 0; i < 8; i++) words.push(view.getUint32(4 * i));
    return hex(words);
  });
}

// A download that goes quiet without a word (a line lost on the way, a
// server that hung) is given up after this long without a byte, and said.
var StallSeconds = 20;

// Fetches one of the game's files, telling the bytes as they come, and
// rejects with the sentence the page shows when it is missing, cut short,
// stalled or another build's.
function fetchChecked(name, hash, size, what, progress) {
  var stop = new AbortController(), stalled = false, timer = 0;
  function watch() {
    clearTimeout(timer);
    timer = setTimeout(function () { stalled = true; stop.abort(); }, StallSeconds * 1000);
  }
  watch();
  var options = {credentials: 'same-origin', cache: afresh ? 'reload' : 'default',
                 signal: stop.signal};
  return fetch(name, options).then(function (response) {
    if (!response.ok)
      throw what + ' could not be downloaded: the server answered ' + response.status + '.';
    var reader = response.body.getReader(), parts = [], got = 0;
    return (function more() {
      return reader.read().then(function (step) {
        if (step.done) {
          var whole = new Uint8Array(got), at = 0;
          parts.forEach(function (part) { whole.set(part, at); at += part.length; });
          return whole.buffer;
        }
        watch();
        parts.push(step.value);
        got += step.value.length;
        if (progress) progress(got);
        return more();
      });
    })();
  }).then(function (buffer) {
    clearTimeout(timer);
    if (buffer.byteLength < size)
      throw what + ' arrived incomplete (' + Math.round(buffer.byteLength / 1000) + ' of ' +
            Math.round(size / 1000) + ' kB).';
    return digest(buffer).then(function (found) {
      if (found !== hash) throw what + ' on the server belongs to another version of the game.';
      return buffer;
    });
  }, function (reason) {
    clearTimeout(timer);
    if (stalled) throw what + ' stopped arriving: nothing came for ' + StallSeconds + ' s.';
    if (typeof reason === 'string') throw reason;
    throw what + ' could not be downloaded: the network or the server did not answer.';
  });
}

// --- the game -------------------------------------------------------------

// The game draws here; the page's canvas shows its frames when they change.
var gameCanvas = document.createElement('canvas');
gameCanvas.getContext('2d', {willReadFrequently: true});
var failures = [];
// Said once by the browser's SDL when a picture is copied onto a surface of
// the game's own (as loading one does): it keeps the copy's pixels where the
// game can read them, which is what the game wants.
var SdlNotes = ['WARNING: copying canvas data to memory for compatibility'];

// The game's code finds its module by this global name.
var Module = window.Module = {
  canvas: gameCanvas,
  display: canvas,
  // The sounds are decoded by Web Audio when the game opens them, not as
  // media elements while the page loads: those took seconds to report
  // themselves ready, and kept "Click to play" waiting.
  noAudioDecoding: true,
  // The game's standard output holds only a watched run's verdict, which the
  // page gets as data (onRunVerdict).
  print: function (text) { console.info(text); },
  locateFile: function (path) {
    return {'crawlway.wasm': build.wasm, 'crawlway.data': build.data}[path] || path;
  },
  printErr: function (text) {
    // The browser's SDL saying how it works, not that anything failed.
    if (SdlNotes.indexOf(text) >= 0) return console.info(text);
    if (text.indexOf('Crawlway:') !== 0) return console.warn(text);
    // Before the game runs, such a line means it will not.
    if (!start.hidden) return fail('The game could not start. ' + text.slice(10));
    console.info(text);
    failures.push(text.slice(10));
  },
  onAbort: function (what) {
    fail('The game stopped on an error' + (what ? ': ' + what : '') + '.');
  },
  onReadyToPlay: function () {
    performance.mark('ready');
    // Its room kept, so that nothing on the cover moves.
    document.getElementById('loading').style.visibility = 'hidden';
    play.disabled = false;
    crawlway.readyForRuns();
    crawlway.sayHowToPlay();
    crawlway.keepForOffline();
  },
  onPlaying: function (playing) {
    if (playing) crawlway.runPlayed();
    document.body.classList.toggle('playing', playing);
    // Once play has stopped the notice shows, and may take the keyboard.
    if (!playing) crawlway.runStill();
    crawlway.notePlaying(playing);
    crawlway.stayAwake(playing);
  },
  onGameEnded: function () {
    if (failures.length) return fail('The game could not start. ' + failures.join(' '));
    crawlway.letGoOfAll();
    document.body.classList.remove('playing');
    crawlway.noteGameOver();
    crawlway.stayAwake(false);
    canvas.hidden = true;
    ended.hidden = false;
    crawlway.gameEnded();
  },
  onRunEnded: function (fragment, level, score) {
    crawlway.noteGameOver();
    crawlway.runEnded(fragment, level, score);
  },
  onRunVerdict: function (verdict) { crawlway.runVerdict(verdict); }
};

// An exception the page did not expect, before or during play.
addEventListener('error', function (event) {
  fail('The game stopped on an error: ' + (event.message || 'unknown') + '.');
});

// The game's files start on their way once the page has painted its cover:
// on a slow line the cover shows first, and the data's download, the
// largest, waits one frame at most. The code is fetched beside them, kept
// until the data is checked; after a failure it is fetched afresh instead.
var program = null;
function startLoading() {
  if (!afresh) {
    var link = document.createElement('link');
    link.rel = 'preload';
    link.href = build.js;
    link.as = 'script';
    link.integrity = build.jsIntegrity;
    document.head.appendChild(link);
  }
  // The program compiles while the data arrives; the game is handed it only
  // once its hash matches.
  program = fetchChecked(build.wasm, build.wasmHash, build.wasmSize, 'The game\'s program')
      .then(function (buffer) { return WebAssembly.compile(buffer); });
  program.catch(fail);

  var bar = document.getElementById('loading-bar');
  bar.max = build.dataSize;
  fetchChecked(build.data, build.dataHash, build.dataSize, 'The game\'s data', function (got) {
    bar.value = got;
    document.getElementById('loading-text').textContent =
        Math.round(got / 1000) + ' of ' + Math.round(build.dataSize / 1000) + ' kB';
  }).then(function (data) {
    // The game's code takes the checked data as it starts.
    Module.getPreloadedPackage = function () { return data; };
    return afresh ? fetch(build.js, {cache: 'reload'}) : null;
  }).then(function () {
    var script = document.createElement('script');
    script.src = build.js;
    script.integrity = build.jsIntegrity;
    script.onerror = function () {
      fail('The game\'s code could not be downloaded, or belongs to another version of the game.');
    };
    document.body.appendChild(script);
  }).catch(fail);
}
// A frame's callback runs just before the paint; a task it sets, just after.
requestAnimationFrame(function () { setTimeout(startLoading, 0); });

Module.instantiateWasm = function (imports, receive) {
  program.then(function (compiled) {
    return WebAssembly.instantiate(compiled, imports).then(function (instance) {
      receive(instance, compiled);
    });
  }).catch(function (reason) {
    fail('The game\'s program could not start: ' + reason + '.');
  });
  return {};
};

// The game runs once per page: what follows it loads the page anew.
var gameStarted = false;
function startGame(args) {
  gameStarted = true;
  start.hidden = true;
  canvas.focus();
  Module.callMain(args);
}
play.addEventListener('click', function () { startGame(crawlway.gameArguments()); });
document.getElementById('reload').addEventListener('click', reloadAfresh);

crawlway.failed = function () { return failed; };
crawlway.gameStarted = function () { return gameStarted; };
crawlway.startGame = startGame;
})();
