// Runs inside the game's module, before the game starts. The browser's SDL
// draws text with the CSS font family named after the file the game opens,
// "arial.ttf", and falls back to a serif font without one; so the game's
// own font file, already among the preloaded data, is registered under that
// name before the page offers to start.
Module['onRuntimeInitialized'] = function () {
  var face = new FontFace('arial.ttf', FS.readFile('/arial.ttf'));
  face.load().then(function () {
    document.fonts.add(face);
    if (Module['onReadyToPlay']) Module['onReadyToPlay']();
  }, function (reason) {
    err('Crawlway: cannot load arial.ttf: ' + reason);
  });
};

// Without Web Audio, the browser's SDL starts a sound with a media element's
// play() and stops it with pause(); a sound stopped before it began (the
// game closing its audio as it ends) rejects play()'s promise, which is no
// fault.
addEventListener('unhandledrejection', function (event) {
  if (event.reason && event.reason.name === 'AbortError') event.preventDefault();
});
