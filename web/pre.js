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

// The browser's SDL gives every surface a canvas of its own and reads the
// pixels back whenever the game locks one; such canvases are kept in memory
// rather than on the graphics card, as the browser itself advises. They are
// the ones outside the document: the page's own canvas stays as it is.
var getContext = HTMLCanvasElement.prototype.getContext;
HTMLCanvasElement.prototype.getContext = function (type, attributes) {
  if (type === '2d' && !this.isConnected)
    attributes = Object.assign({willReadFrequently: true}, attributes);
  return getContext.call(this, type, attributes);
};
