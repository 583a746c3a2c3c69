// The page's layout: the game's screen at the largest whole scale that fits,
// the on-screen buttons beside or below it for touch players, the key line
// for the others and the viewer's controls for a run watched, full screen,
// the screen kept awake during play, and the start button's words for the
// way the player plays.
(function () {
var play = document.getElementById('play'), keys = document.getElementById('keys');
var viewer = document.getElementById('viewer'), canvas = document.getElementById('canvas');

// Touch players get the buttons, the others the key line; the last way of
// playing used decides.
function setTouch(touch) {
  if (document.body.classList.contains('touch') === touch) return;
  document.body.classList.toggle('touch', touch);
  sayHowToPlay();
  fit();
}

// What the start button does: a run of a link, or from where one started
// (runs.js), or a game of the player's own.
function sayHowToPlay() {
  var run = crawlway.runOnOffer ? crawlway.runOnOffer() : null;
  if (!play.disabled)
    play.textContent = run === 'watch' ? 'Watch the run'
                     : run === 'play' ? 'Play this game yourself'
                     : document.body.classList.contains('touch') ? 'Tap to play' : 'Click to play';
}

function insets() {
  var style = getComputedStyle(document.documentElement);
  return ['top', 'right', 'bottom', 'left'].map(function (side) {
    return parseFloat(style.getPropertyValue('--inset-' + side)) || 0;
  });
}

// The largest whole factor in device pixels, at least 1, that leaves room
// for the buttons below the screen in portrait and beside it in landscape
// (or for the key line), inside the safe area, on whole device pixels.
var ControlsHeight = 200, ControlsWidth = 150;
// No control smaller than a fingertip: 44 CSS pixels each way, as the
// phones' own guidelines ask.
var Fingertip = 44;
function fit() {
  var ratio = devicePixelRatio || 1;
  function snap(v) { return Math.round(v * ratio) / ratio; }
  var inset = insets(), top = inset[0], left = inset[3];
  var width = innerWidth - inset[1] - left, height = innerHeight - top - inset[2];
  // While a run is watched the viewer's controls replace the on-screen
  // buttons under the screen; the buttons are still placed for the way the
  // phone is held, so that they are right when they come back.
  var viewing = document.body.classList.contains('watching');
  var touchControls = document.body.classList.contains('touch');
  var touch = touchControls && !viewing;
  var portrait = height >= width;
  var freeWidth = width, freeHeight = height;
  var below = viewing ? viewer : keys;
  if (!touch) freeHeight -= below.offsetHeight;
  else if (portrait) freeHeight -= ControlsHeight;
  else freeWidth -= 2 * ControlsWidth;
  var scale = Math.max(1, Math.floor(Math.min(freeWidth * ratio / 320, freeHeight * ratio / 240)));
  var w = 320 * scale / ratio, h = 240 * scale / ratio;
  var x = snap(left + Math.max(0, (width - w) / 2));
  var y = snap(top + Math.max(0, touch && portrait ? Math.min(24, (freeHeight - h) / 2)
                                                     : (freeHeight - h) / 2));
  var screen = document.getElementById('screen');
  screen.style.transform = 'translate(' + x + 'px, ' + y + 'px) scale(' + scale / ratio + ')';
  screen.style.setProperty('--screen-scale', scale / ratio);
  below.style.top = y + h + 'px';
  if (touchControls) placeControls(portrait, x, y, w, h, top, left, width, height);
  // A window too small for the screen at its least and the line under it
  // scrolls, rather than hide the line.
  var main = document.querySelector('main');
  main.classList.toggle('scrolls', !touch && y + h + below.offsetHeight > innerHeight);
}

// Start and full screen are the system row: as tall as a fingertip at the
// least, and wide enough for their words.
function placeControls(portrait, x, y, w, h, top, left, width, height) {
  var pad = document.getElementById('pad'), face = document.getElementById('face');
  var system = document.getElementById('system');
  var unit, keyHeight, keyWidth, padBox, faceBox, systemBox;
  function systemKeys() {
    keyHeight = Math.max(Fingertip, Math.floor(0.6 * unit));
    keyWidth = Math.max(1.5 * Fingertip, Math.floor(1.4 * unit));
  }
  if (portrait) {
    var below = top + height - (y + h);
    unit = Math.min(80, width / 7.2, (below - Fingertip) / 3.6);
    systemKeys();
    var middle = y + h + (below - keyHeight - 0.2 * unit) / 2;
    padBox = [left + 0.25 * unit, middle - 1.5 * unit];
    faceBox = [left + width - 3.45 * unit, middle - 0.5 * unit];
    systemBox = [left + (width - 2 * keyWidth) / 2, top + height - keyHeight - 0.1 * unit];
  } else {
    var side = x - left;
    unit = Math.min(80, side / 3.3, height / 5);
    systemKeys();
    padBox = [left + (side - 3.16 * unit) / 2, top + (height - 3.16 * unit) / 2];
    faceBox = [x + w + (side - 3.16 * unit) / 2, top + height / 2 - 2 * unit];
    systemBox = [x + w + (side - 2 * keyWidth) / 2, top + height / 2 + 0.5 * unit];
  }
  var style = document.documentElement.style;
  style.setProperty('--unit', Math.floor(unit) + 'px');
  style.setProperty('--key-height', keyHeight + 'px');
  style.setProperty('--key-width', keyWidth + 'px');
  [[pad, padBox], [face, faceBox], [system, systemBox]].forEach(function (placed) {
    placed[0].style.left = placed[1][0] + 'px';
    placed[0].style.top = placed[1][1] + 'px';
  });
}

setTouch(matchMedia('(pointer: coarse)').matches);
addEventListener('resize', fit);
addEventListener('orientationchange', fit);
document.addEventListener('fullscreenchange', fit);
fit();

// --- full screen and the screen kept awake ------------------------------

var root = document.documentElement;
var fullscreenButtons = document.querySelectorAll('.fullscreen');
if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
  fullscreenButtons.forEach(function (button) {
    button.hidden = false;
    button.addEventListener('click', function () {
      if (document.fullscreenElement || document.webkitFullscreenElement)
        (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      else
        (root.requestFullscreen || root.webkitRequestFullscreen).call(root, {navigationUI: 'hide'});
      canvas.focus();
    });
  });
}

// Held while the game is played; let go on pause, in the menu and when the
// page is hidden (where the browser lets go of it by itself).
var wakeLock = null, wantAwake = false, asking = false;
crawlway.stayAwake = function (awake) {
  wantAwake = awake;
  keepAwake();
};
function keepAwake() {
  if (wantAwake && !document.hidden && !wakeLock && !asking && navigator.wakeLock) {
    asking = true;
    navigator.wakeLock.request('screen').then(function (lock) {
      asking = false;
      wakeLock = lock;
      lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
      keepAwake();
    }, function () { asking = false; });
  } else if ((!wantAwake || document.hidden) && wakeLock) {
    var lock = wakeLock;
    wakeLock = null;
    lock.release();
  }
}
document.addEventListener('visibilitychange', keepAwake);

crawlway.setTouch = setTouch;
crawlway.sayHowToPlay = sayHowToPlay;
crawlway.fit = fit;
})();
