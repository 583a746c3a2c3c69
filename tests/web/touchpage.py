"""A page in Chromium's touch emulation, driven by touch as a player's
fingers would: taps, held buttons, the game's screen read back; and the
touch layout's check."""
from PIL import Image

from driver import check
from screen import TileSheet, game_picture

# The handheld's button numbers, as the page's controls carry them.
UP, LEFT, DOWN, RIGHT, START, TURN_LEFT, TURN_RIGHT, FAST = 0, 2, 4, 6, 8, 12, 13, 14
STEPS = {UP: (0, -1), DOWN: (0, 1), LEFT: (-1, 0), RIGHT: (1, 0)}

# Stand-ins installed before the page's own scripts: a screen wake lock that
# records what the page asks of it, and the page's input queue watched.
WAKE_LOCK_LOG = """
window.wakeLog = [];
Object.defineProperty(navigator, 'wakeLock', {value: {request: function (type) {
  wakeLog.push('request ' + type);
  const lock = new EventTarget();
  lock.release = function () { wakeLog.push('release'); return Promise.resolve(); };
  return Promise.resolve(lock); }}});
"""


class TouchPage:
    """The page in a Chromium that emulates a touch screen of the given size."""

    def __init__(self, browser, url, data, width, height, ratio):
        self.browser, self.data, self.ratio = browser, data, ratio
        self.sheet = TileSheet(data)
        self.resize(width, height)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=WAKE_LOCK_LOG)
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60,
                     "no \"Click to play\" (game loaded, font registered)")

    def start(self, name, button="#play", label="Tap to play"):
        """Taps "Tap to play" (or another of the start cover's buttons), and
        watches the frames the game draws and what the page sends it."""
        said = self.browser.eval("document.querySelector('%s').textContent" % button)
        check(said == label, "%s: the start button says %r" % (name, said))
        x, y = self.centre(button)
        self.touch("touchStart", (x, y, 1))
        self.touch("touchEnd", (x, y, 1))
        self.browser.wait("start.hidden", 10, "a tap on %r did not start the game" % label)
        self.browser.eval("""(() => { const g = Module.canvas.getContext('2d'), fill = g.fillRect;
            window.drawn = 0; window.run = 0; window.longestRun = 0;
            g.fillRect = function (x, y, w, h) {
              if (w === 320 && h === 240) {
                window.drawn++;
                // Frames drawn in one turn of the main loop: a microtask runs
                // only once the game waits for the page again.
                if (!window.run) queueMicrotask(() => { window.run = 0; });
                window.longestRun = Math.max(window.longestRun, ++window.run);
              }
              return fill.apply(this, arguments); };
            window.sent = []; window.sentAt = []; const sendInput = Module.sendInput;
            Module.sendInput = function (kind, value) {
              sent.push([kind, value]); sentAt.push(performance.now());
              return sendInput.apply(this, arguments); }; })()""")

    def resize(self, width, height):
        self.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=self.ratio, mobile=True)

    def touch(self, kind, *points):
        """points: (x, y, finger) in CSS pixels."""
        self.browser.call("Input.dispatchTouchEvent", type=kind, touchPoints=[
            {"x": x, "y": y, "id": finger} for x, y, finger in points])

    def centre(self, selector):
        return self.browser.eval(
            "(() => { const r = document.querySelector('%s').getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % selector)

    def control(self, button):
        return self.centre('[data-button="%d"]' % button)

    def tap(self, x, y, finger=1):
        self.touch("touchStart", (x, y, finger))
        self.touch("touchEnd", (x, y, finger))
        self.settle()

    def press(self, button, finger=1):
        x, y = self.control(button)
        self.touch("touchStart", (x, y, finger))
        self.settle()
        return x, y

    def tap_control(self, button):
        self.tap(*self.control(button))

    def tap_game(self, gx, gy):
        """A tap on the game's pixel (gx, gy)."""
        x, y, w, h = self.browser.eval("(() => { const r = canvas.getBoundingClientRect();"
                                       " return [r.x, r.y, r.width, r.height]; })()")
        self.tap(x + (gx + 0.5) * w / 320, y + (gy + 0.5) * h / 240)

    def settle(self):
        """Until the game has taken the page's input and drawn two frames since;
        waited for in the page, so that it takes no longer than that."""
        settled = self.browser.eval("""new Promise(resolve => {
            const end = performance.now() + 10000;
            let drawn = null;
            (function look() {
              if (drawn === null && Module.webInput.length === 0) drawn = window.drawn;
              if (drawn !== null && window.drawn >= drawn + 2) resolve(true);
              else if (performance.now() > end) resolve(false);
              else setTimeout(look, 2);
            })(); })""")
        check(settled, "the game did not take the input and draw within 10 s")

    def game(self):
        """The game's screen at one pixel per game pixel. Quick, since the
        beetle sets out about 5 s into a level: layout() checks the blocks."""
        box = self.browser.eval("(() => { const r = canvas.getBoundingClientRect();"
                                " return [r.x, r.y, r.width, r.height]; })()")
        return self.browser.screenshot(box).resize((320, 240), Image.NEAREST)

    def sent(self):
        """What the page sent the game since last asked: ("press" or "release",
        button) pairs, and ("tap", x) for a tap."""
        return [tuple(item) for item in self.browser.eval("sentAt.length = 0, sent.splice(0)")]


def cursor_at(page, game, col, row, left):
    """True when the cursor covers (col, row) and no longer the cell it left."""
    return page.sheet.match(game, col, row) is None and page.sheet.match(game, *left) is not None


def layout(page, name, expected_scale):
    """The screen at the expected whole scale in device pixels, the controls
    shown beside or below it inside the viewport, the key line hidden."""
    shot = page.browser.screenshot()
    game, scale, box = game_picture(page.browser, shot)
    check(scale == expected_scale, "%s: scale %d, expected %d" % (name, scale, expected_scale))
    places = page.browser.eval("""(() => {
        const box = e => { const r = e.getBoundingClientRect();
                           return [r.left, r.top, r.right, r.bottom]; };
        return {canvas: box(canvas), keys: getComputedStyle(keys).display,
                view: [innerWidth, innerHeight],
                controls: ['#pad', '#face', '#system'].map(s => box(document.querySelector(s)))};
        })()""")
    check(places["keys"] == "none", "%s: the key line shows to a touch player" % name)
    left, top, right, bottom = places["canvas"]
    width, height = places["view"]
    portrait = height >= width
    for x0, y0, x1, y1 in places["controls"]:
        check(0 <= x0 and x1 <= width and 0 <= y0 and y1 <= height and x1 > x0 and y1 > y0,
              "%s: a control lies outside the viewport: %s" % (name, (x0, y0, x1, y1)))
        beside = x1 <= left or x0 >= right
        check(y0 >= bottom if portrait else beside,
              "%s: a control at %s is not %s the screen %s" %
              (name, (x0, y0, x1, y1), "below" if portrait else "beside", places["canvas"]))
    print("%s: %dx%d CSS pixels at %g device pixels each; the game at scale %d in device"
          " pixels, exact blocks; the controls %s it" % (name, width, height, page.ratio, scale,
                                                         "below" if portrait else "beside"))
    return game, scale, box
