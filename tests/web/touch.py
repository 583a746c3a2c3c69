"""Touch play on a phone and a tablet, in Chromium's touch emulation."""
import time

from PIL import Image

from driver import Browser, check, serve
from screen import *

# --- touch play on a phone and a tablet ---------------------------------------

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

    def start(self, name):
        """Taps "Tap to play", and watches the frames the game draws and what
        the page sends it."""
        said = self.browser.eval("play.textContent")
        check(said == "Tap to play", "%s: the start button says %r" % (name, said))
        x, y = self.centre("#play")
        self.touch("touchStart", (x, y, 1))
        self.touch("touchEnd", (x, y, 1))
        self.browser.wait("start.hidden", 10, "a tap on \"Tap to play\" did not start the game")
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


def touch_device(site, data, name, width, height, ratio, scales):
    server = serve(site)
    browser = Browser()
    url = "http://127.0.0.1:%d/index.html" % server.server_port
    try:
        page = TouchPage(browser, url, data, width, height, ratio)
        check(browser.eval("document.body.classList.contains('touch')"),
              "%s: the page did not take the player for a touch player" % name)
        page.start(name)
        # Held buttons here are about holding, not repeating (phones.py): a
        # held direction repeats only after a day.
        browser.eval("RepeatDelay = 1e8")
        browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
        game = layout(page, name, scales[0])[0]
        check(menu_shown(game), "%s: no menu: %s" % (name, describe(game)))

        # The menu, where nothing runs against the clock. A confirm pressed
        # while a direction is held moves the highlight instead, so a
        # direction's release shows on the next Start.
        def highlighted(what):
            game = page.game()
            shown = [i for i, box in enumerate(ENTRIES) if count(game, box, red) > 20]
            check(menu_shown_any(game) and len(shown) == 1,
                  "%s: %s: not the menu with one entry highlighted: %s" % (name, what, shown))
            return shown[0]

        page.tap_game(200, 125)
        check(highlighted("a tap on the second entry") == 1,
              "%s: a tap on the second entry did not highlight it" % name)
        page.tap_control(UP)
        check(highlighted("the up control") == 0, "%s: the up control did nothing" % name)

        # Two fingers at once: the held down and a Start.
        x, y = page.press(DOWN)
        page.tap(*page.control(START), finger=2)
        check(highlighted("the held down and Start") == 2,
              "%s: with the down held, a second finger's Start did not move the highlight on"
              % name)
        page.touch("touchEnd", (x, y, 1))
        page.settle()
        page.tap_control(UP)
        page.tap_control(UP)
        print("%s: taps on the menu, the up and down controls, and two fingers at once (the"
              " held down and Start) work" % name)

        # A release is never lost: touchcancel, and a finger sliding off.
        for how in ("touchcancel", "sliding off"):
            page.sent()
            x, y = page.press(DOWN)
            if how == "touchcancel":
                page.touch("touchCancel")
            else:
                page.touch("touchMove", (x, y - 2 * page.browser.eval(
                    "document.querySelector('#pad').offsetHeight"), 1))
            page.settle()
            check(browser.eval("document.querySelectorAll('.held').length") == 0,
                  "%s: a control still shows held after %s" % (name, how))
            page.tap(*page.control(START), finger=2)
            check(highlighted(how) == 1, "%s: after %s the down was still held" % (name, how))
            if how == "sliding off":
                page.touch("touchEnd")
            check(page.sent() == [("press", DOWN), ("release", DOWN), ("press", START),
                                  ("release", START)],
                  "%s: the page sent the wrong presses on %s" % (name, how))
            page.tap_control(UP)
            print("%s: %s let go of the down control" % (name, how))

        # A level by touch alone.
        page.tap_game(160, 105)
        game = page.game()
        check(playing(game), "%s: a tap on \"Start Game\" did not start a level: %s" %
              (name, describe(game)))

        # Fast-forward while held: frames come as fast as they can, until the
        # beetle, now fast too, ends the level (hence the short look); the next
        # level is for the tiles. Let go by lifting the finger (and below, in
        # a pause, by touchcancel).
        # Paced, the main loop draws one frame and waits for the next; in
        # fast-forward it draws frame after frame and hands the page its turn
        # only once a display refresh. So the most frames drawn in one turn
        # tell the two apart whatever the machine's load, where a rate would
        # not.
        def longest_run(until, seconds):
            """The most frames drawn in one turn of the main loop, from now until
            `until` holds in the page or `seconds` have passed."""
            return browser.eval("""new Promise(resolve => {
                window.longestRun = 0;
                const drawn = window.drawn, end = performance.now() + %d;
                (function look() {
                  if ((%s) || performance.now() > end) resolve(window.longestRun);
                  else setTimeout(look, 2);
                })(); })""" % (seconds * 1000, until))

        paced = longest_run("window.drawn >= drawn + 20", 30)
        page.sent()
        x, y = page.control(FAST)
        page.touch("touchStart", (x, y, 1))
        fast = longest_run("window.longestRun >= 2", 10)
        page.touch("touchEnd")
        browser.wait("Module.webInput.length === 0", 5, "the game did not take the release")
        check(page.sent() == [("press", FAST), ("release", FAST)] and
              browser.eval("document.querySelectorAll('.held').length") == 0,
              "%s: lifting the finger did not let go of fast-forward" % name)
        game = page.game()
        check(paced == 1, "%s: paced play drew %d frames in one turn" % (name, paced))
        check(fast >= 2, "%s: fast-forward held: no more than %d frame in one turn"
              " (paused: %s, %s)" % (name, fast, game_shows_pause(game, data) == 0,
                                     describe(game)))
        print("%s: fast-forward held: up to %d frames drawn in one turn of the main loop"
              " instead of 1; let go on lift" % (name, fast))

        deadline = time.time() + 90
        while not menu_shown_any(page.game()):
            check(time.time() < deadline, "%s: the fast level did not end" % name)
            time.sleep(0.5)

        # Another level, by touch alone again.
        page.tap_game(160, 105)
        game = page.game()
        check(playing(game), "%s: a tap on \"Start Game\" did not start a level: %s" %
              (name, describe(game)))

        # Another tab in front: the game pauses, and stays paused when the
        # page shows again, until Start.
        browser.wait("wakeLog.slice(-1)[0] === 'request screen'", 5,
                     "%s: no screen wake lock during play" % name)
        # A finger on a button when the page goes: the button lets go.
        page.sent()
        page.press(DOWN)
        tab = browser.call("Target.createTarget", url="about:blank")["targetId"]
        browser.wait("document.hidden && wakeLog.slice(-1)[0] === 'release'", 5,
                     "%s: the page was not hidden, or kept its wake lock" % name)
        sent = page.sent()
        check(sent == [("press", DOWN), ("release", DOWN)] and
              browser.eval("document.querySelectorAll('.held').length") == 0,
              "%s: hiding the page did not let go of a held button: %s" % (name, sent))
        browser.call("Target.closeTarget", targetId=tab)
        browser.wait("!document.hidden", 5, "%s: the page did not show again" % name)
        drawn = browser.eval("window.drawn")
        browser.wait("window.drawn > %d" % (drawn + 2), 10, "no frame after the page showed")
        game = page.game()
        check(game_shows_pause(game, data) == 0, "%s: the hidden page did not pause" % name)
        page.touch("touchEnd")
        page.tap_control(START)
        browser.wait("wakeLog.slice(-1)[0] === 'request screen'", 5,
                     "%s: no wake lock after the pause" % name)
        print("%s: a hidden page paused the game, let go of the wake lock and of a held"
              " button" % name)

        # Start pauses and resumes; the wake lock follows.
        page.tap_control(START)
        game = page.game()
        check(game_shows_pause(game, data) == 0, "%s: Start did not pause" % name)
        browser.wait("wakeLog.slice(-1)[0] === 'release'", 5,
                     "%s: the wake lock was kept during the pause" % name)
        # In the pause fast-forward does nothing; its release on touchcancel.
        page.sent()
        page.press(FAST)
        page.touch("touchCancel")
        browser.wait("Module.webInput.length === 0", 5, "the game did not take the release")
        sent = page.sent()
        check(sent == [("press", FAST), ("release", FAST)] and
              browser.eval("document.querySelectorAll('.held').length") == 0,
              "%s: touchcancel did not let go of fast-forward: %s" % (name, sent))
        page.tap_control(START)
        game = page.game()
        check(game_shows_pause(game, data) > 0, "%s: Start did not resume" % name)
        browser.wait("wakeLog.slice(-1)[0] === 'request screen'", 5,
                     "%s: no wake lock after the pause" % name)
        print("%s: Start paused and resumed; the screen's wake lock was let go and taken"
              " again" % name)

        # A tap on a cell: the cursor goes there and the tile turns clockwise.
        # A fresh straight, curve or bonus tile (sheet columns 2, 3 and 5)
        # away from the cursor at (4, 3), with room to move round it. Done
        # before the beetle sets out, so it crosses none of these cells.
        sheet = page.sheet
        cell = tile = None
        for col, row in ((1, 1), (2, 1), (1, 2), (2, 2), (6, 1), (6, 2), (5, 1), (1, 4), (2, 4)):
            tile = sheet.match(game, col, row)
            if tile and tile[0] in (2, 3, 5) and sheet.turned(tile)[1] and \
                    sheet.match(game, col + 1, row) and sheet.match(game, col, row + 1):
                cell = (col, row)
                break
        check(cell, "%s: no turnable tile to tap" % name)
        col, row = cell
        page.tap_game(col * TILE + TILE // 2, row * TILE + TILE // 2)
        game = page.game()
        check(cursor_at(page, game, col, row, (4, 3)),
              "%s: a tap on cell %s did not move the cursor there" % (name, cell))

        # The pad's other directions and the two turns, each seen on the
        # screen: off to the right and back, then down and back.
        def move(button, to, came_from):
            page.tap_control(button)
            game = page.game()
            check(cursor_at(page, game, to[0], to[1], came_from),
                  "%s: the %s control did not move the cursor from %s to %s" %
                  (name, button, came_from, to))
            return game

        def shows(game, expected, what):
            check(sheet.shows(game, col, row, expected), "%s: %s: cell %s shows %s, not %s" %
                  (name, what, cell, sheet.match(game, col, row), expected))

        right, below = (col + 1, row), (col, row + 1)
        clockwise = sheet.turned(tile, clockwise=True)[0]
        game = move(RIGHT, right, cell)
        shows(game, clockwise, "the tap")
        move(LEFT, cell, right)
        page.tap_control(TURN_LEFT)
        game = move(DOWN, below, cell)
        shows(game, tile, "turn counter-clockwise")
        move(UP, cell, below)
        page.tap_control(TURN_RIGHT)
        game = move(RIGHT, right, cell)
        shows(game, clockwise, "turn clockwise")
        print("%s: a tap on cell %s moved the cursor there and turned the tile clockwise;"
              " the pad and both turns work" % (name, cell))

        # Another screen shape: the layout follows.
        if len(scales) > 1:
            page.resize(height, width)
            browser.wait("innerWidth === %d" % height, 5, "the page was not turned")
            drawn = browser.eval("window.drawn")
            browser.wait("window.drawn > %d" % (drawn + 2), 10, "no frame after the turn")
            layout(page, "%s turned" % name, scales[1])

        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()
        server.shutdown()


def test_touch(site, data):
    # name, CSS size, device pixels per CSS pixel, scales expected as it comes
    # and turned a quarter.
    for device in (("phone", 390, 844, 3, (3, 4)), ("tablet", 1024, 768, 2, (4,))):
        touch_device(site, data, *device)
