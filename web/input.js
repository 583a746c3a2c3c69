// The page's input: keys that reach the game and keys that do not, taps on
// the game's screen, and the on-screen buttons held by fingers, with a
// held direction repeating as a held key does.
(function () {
var canvas = document.getElementById('canvas');

// Keys the game has no role for, and every Ctrl, Alt or Meta combination,
// never reach the game's SDL, which would cancel them: F5, F11, Tab and the
// browser's shortcuts work. Key codes of the keys in src/platform/Controls.cpp, and Escape.
var gameKeyCodes = [37, 38, 39, 40, 13, 80, 8, 81, 87, 90, 88, 67, 86, 27];
function keyFilter(event) {
  if (event.ctrlKey || event.altKey || event.metaKey || gameKeyCodes.indexOf(event.keyCode) < 0)
    event.stopImmediatePropagation();
  else if (event.type === 'keydown')
    crawlway.setTouch(false);
}
addEventListener('keydown', keyFilter, true);
addEventListener('keypress', keyFilter, true);

// To the game, which reads it whenever it waits (src/platform/web/WebInput.cpp
// installs Module.sendInput): 'press' or 'release' with a handheld button,
// 'tap' with a game pixel's x and y. Nothing goes before the game runs.
// While a finished game's notice waits to be seen (runs.js), only releases go.
function send(kind, a, b) {
  if (kind !== 'release' && crawlway.inputHeld && crawlway.inputHeld()) return;
  if (Module.sendInput) Module.sendInput(kind, a, b);
}

canvas.addEventListener('pointerdown', function (event) {
  if (event.button !== 0) return;
  event.preventDefault();
  var box = canvas.getBoundingClientRect();
  var x = Math.floor((event.clientX - box.left) * 320 / box.width);
  var y = Math.floor((event.clientY - box.top) * 240 / box.height);
  if (x >= 0 && x < 320 && y >= 0 && y < 240) send('tap', x, y);
});

// Each finger (pointer) holds the button under it: sliding onto another
// button moves the press there, sliding off lets go. A button is pressed by
// its first finger and released by its last.
var fingers = {};
function buttonAt(x, y) {
  var element = document.elementFromPoint(x, y);
  var control = element && element.closest('[data-button]');
  return control ? Number(control.dataset.button) : undefined;
}
function heldBy(button) {
  for (var id in fingers) if (fingers[id] === button) return true;
  return false;
}
// A held direction presses again and again, as a held key repeats: first
// after 400 ms, longer than a tap lasts, then 9 times a second, slow
// enough to see the cursor reach each cell and lift the finger on the one
// wanted (a row of 8 in under a second). The turns do not repeat: a tile
// turned twice by a finger left a moment too long is a tile lost.
// Read at each press from `crawlway.repeat`, where a test may stretch them.
var Directions = [0, 2, 4, 6];
crawlway.repeat = {delay: 400, every: 110};
var repeats = {};
function repeat(button, held) {
  clearTimeout(repeats[button]);
  delete repeats[button];
  if (!held || Directions.indexOf(button) < 0) return;
  repeats[button] = setTimeout(function again() {
    send('press', button);
    repeats[button] = setTimeout(again, crawlway.repeat.every);
  }, crawlway.repeat.delay);
}
function hold(id, button) {
  var before = fingers[id];
  if (before === button) return;
  delete fingers[id];
  if (before !== undefined && !heldBy(before)) {
    repeat(before, false);
    send('release', before);
    document.querySelector('[data-button="' + before + '"]').classList.remove('held');
  }
  if (button === undefined) return;
  if (!heldBy(button)) {
    send('press', button);
    repeat(button, true);
    document.querySelector('[data-button="' + button + '"]').classList.add('held');
  }
  fingers[id] = button;
}
function letGoOfAll() {
  for (var id in fingers) hold(id, undefined);
}
document.addEventListener('pointerdown', function (event) {
  if (event.pointerType === 'touch') crawlway.setTouch(true);
  var button = event.target.closest && event.target.closest('[data-button]');
  if (!button) return;
  event.preventDefault();
  hold(event.pointerId, Number(button.dataset.button));
});
document.addEventListener('pointermove', function (event) {
  if (event.pointerId in fingers) hold(event.pointerId, buttonAt(event.clientX, event.clientY));
});
['pointerup', 'pointercancel'].forEach(function (type) {
  document.addEventListener(type, function (event) { hold(event.pointerId, undefined); });
});
document.addEventListener('visibilitychange', function () { if (document.hidden) letGoOfAll(); });
addEventListener('blur', letGoOfAll);
addEventListener('pagehide', letGoOfAll);
document.addEventListener('contextmenu', function (event) { event.preventDefault(); });

// A tap acts only on a button that was under the finger when it came
// down: a tap on the menu's Exit ends the game at once, and the closing
// message's button then appears under the same finger, whose click would
// otherwise press it. Keys (a click of detail 0) are not concerned.
var downOn = null;
document.addEventListener('pointerdown', function (event) { downOn = event.target; }, true);
document.addEventListener('click', function (event) {
  var button = event.target.closest && event.target.closest('button');
  if (event.detail && button && !(downOn && button.contains(downOn))) {
    event.stopImmediatePropagation();
    event.preventDefault();
  }
}, true);

// The quit combination, pressed together as a player would on the handheld:
// the game ends and keeps its run. Offered to touch players while a game is
// paused, where the handheld's shoulder buttons are not on the screen.
var endGame = document.getElementById('end-game'), inGame = false;
endGame.addEventListener('click', function () {
  [10, 11, 8].forEach(function (button) { send('press', button); });
  [8, 11, 10].forEach(function (button) { send('release', button); });
});
// Told by the game: a level is played (or not), a game ended.
crawlway.notePlaying = function (playing) {
  if (playing) inGame = true;
  document.body.classList.toggle('paused', inGame && !playing);
};
crawlway.noteGameOver = function () {
  inGame = false;
  crawlway.notePlaying(false);
};

crawlway.send = send;
crawlway.letGoOfAll = letGoOfAll;
})();
