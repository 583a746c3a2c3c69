// Runs inside the game's module (and the replay test's), before the game
// starts: the canvases of the browser's SDL that are read back.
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
