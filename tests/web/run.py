#!/usr/bin/python3
"""The browser version in a real headless Chromium, driven over the DevTools
protocol (python3-websocket) and judged from screenshots (python3-pil).

  run.py game SITE DATA [SHOTS]   the page and the game: menu, Exit, play at a
                                  whole scale, cursor, turning, pause, the
                                  status line's font, Escape; screenshots to SHOTS
  run.py touch SITE DATA          touch play on a phone and a tablet: layout,
                                  taps on the menu and the field, each on-screen
                                  control, two fingers, releases on touchcancel
                                  and sliding off, pause on a hidden page
  run.py replay SITE CASES        the replay test in the page; its summaries
                                  must equal the desktop's CASES/*.expected
  run.py offline SITE             the manifest as Chromium reads it, the
                                  favicon, and a reload with the network off
                                  after one visit: the game still plays; a
                                  new build taking over from an old one
  run.py speed SITE [SECONDS]     the benchmark, not a test: time to ready on a
                                  slow line; the renderers' share of a core in
                                  the menu, in play, in pause and hidden; the
                                  frame interval in play

Each serves SITE on 127.0.0.1 and starts its own Chromium with a new, empty
profile. Fails on any exception or error that reaches the console.
"""
import base64
import functools
import gzip
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import websocket
from PIL import Image, ImageChops, ImageDraw, ImageFont

WINDOW = (1000, 940)  # the page gets about 1000 x 800 of it
PALE_YELLOW = (255, 255, 192)  # the playing screen's background
PAGE_BACKGROUND = (0x2b, 0x2b, 0x22)
TILE = 36
STATUS_TEXT = "Score needed: 110   Score: 0   Bonus: 0   Level: 1"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- a static file server and a browser ------------------------------------


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def log_message(self, *args):
        pass


class CompressedHandler(QuietHandler):
    """Serves FILE.gz in place of FILE, with its own type, to a browser that
    takes gzip: the precompressed files a real server should send."""

    def send_head(self):
        path = self.translate_path(self.path)
        packed = path + ".gz"
        if (not os.path.isfile(path) or not os.path.isfile(packed) or
                "gzip" not in self.headers.get("Accept-Encoding", "")):
            return super().send_head()
        f = open(packed, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.end_headers()
        return f


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closed while a file was on its way is no fault.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve(folder, handler_class=CompressedHandler):
    handler = functools.partial(handler_class, directory=folder)
    server = QuietServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Browser:
    """Chromium headless, as root and in a closed network: without the
    background-networking flags its own connections are refused and logged."""

    def __init__(self, *flags):
        self.profile = tempfile.mkdtemp(prefix="crawlway-chromium-")
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--mute-audio",
             "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
             "--window-size=%d,%d" % WINDOW] + list(flags) + ["about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        for line in self.process.stderr:
            found = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if found:
                port = found.group(1)
                break
        check(port, "Chromium did not open its DevTools port")
        # Keep reading, so a chatty browser never blocks on a full pipe.
        threading.Thread(target=self.process.stderr.read, daemon=True).start()
        with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port) as answer:
            pages = [t for t in json.load(answer) if t["type"] == "page"]
        check(pages, "Chromium has no page")
        self.socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"],
                                                  suppress_origin=True, timeout=60)
        self.next_id = 0
        self.problems = []
        for domain in ("Runtime", "Log", "Page"):
            self.call(domain + ".enable")

    def close(self):
        self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def note(self, message):
        """Keeps every exception and error that reaches the console."""
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.problems.append("exception: " + details.get("exception", {}).get(
                "description", details.get("text", "")))
        elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
            self.problems.append("console.%s: %s" % (params["type"], " ".join(
                str(a.get("value", a.get("description", ""))) for a in params["args"])))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.problems.append("log: " + params["entry"]["text"])

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.note(message)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait(self, expression, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.eval(expression):
                return
            time.sleep(0.2)
        raise Failure("%s within %d s" % (what, seconds))

    def screenshot(self, clip=None):
        """The page, or the (x, y, width, height) part of it in CSS pixels."""
        options = {"clip": dict(zip(("x", "y", "width", "height"), clip), scale=1)} if clip else {}
        data = self.call("Page.captureScreenshot", format="png", **options)["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    # Key codes as a keyboard sends them; the browser's SDL reads keyCode.
    KEYS = {"Enter": 13, "Escape": 27, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39,
            "ArrowDown": 40, "p": 80, "z": 90, "x": 88, "q": 81, "w": 87, "Tab": 9}

    def key(self, name):
        self.chord(name)

    def chord(self, *names):
        """Presses the keys in order, holds them all, lets go in reverse. The
        game takes its keys as events, in order, so none needs holding for a
        time; whoever presses waits for what the keys do."""
        steps = [("rawKeyDown", n) for n in names] + [("keyUp", n) for n in reversed(names)]
        for kind, name in steps:
            code = self.KEYS[name]
            dom_code = name if len(name) > 1 else "Key" + name.upper()
            # Enter types a character too, which activates a focused button.
            text = {"text": "\r"} if name == "Enter" and kind == "rawKeyDown" else {}
            self.call("Input.dispatchKeyEvent", type="keyDown" if text else kind, key=name,
                      code=dom_code, windowsVirtualKeyCode=code, nativeVirtualKeyCode=code,
                      **text)

    def frames_shown(self, count, seconds):
        """Waits in the page until `count` more frames have reached it
        (Module.framesShown), for up to `seconds`; how many did."""
        return self.eval("""new Promise(resolve => {
            const from = Module.framesShown || 0, end = performance.now() + %d;
            (function look() {
              const shown = (Module.framesShown || 0) - from;
              if (shown >= %d || performance.now() > end) resolve(shown);
              else setTimeout(look, 10);
            })(); })""" % (seconds * 1000, count))

    def click(self, selector):
        box = self.eval("(() => { const r = document.querySelector('%s')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2,"
                        " r.y + r.height / 2]; })()" % selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)


# --- reading the game's screen from a screenshot -----------------------------


def game_picture(browser, shot):
    """The canvas's area at one pixel per game pixel, and the scale, both in
    device pixels (the screenshot's). Each game pixel must be an exact square
    of scale x scale device pixels."""
    box = browser.eval("(() => { const r = canvas.getBoundingClientRect();"
                       " return [r.x, r.y, r.width, r.height].map(v => v * devicePixelRatio); })()")
    # The page scales the screen with a transform, in floating point.
    check(all(abs(v - round(v)) < 0.01 for v in box),
          "the canvas is not on whole device pixels: %s" % box)
    x, y, w, h = (int(round(v)) for v in box)
    scale = w // 320
    check((w, h) == (320 * scale, 240 * scale) and scale >= 1,
          "the canvas is %dx%d device pixels, not a whole multiple of 320x240" % (w, h))
    # A shot of the canvas alone, or of the whole page.
    area = shot if shot.size == (w, h) else shot.crop((x, y, x + w, y + h))
    game = Image.new("RGB", (320, 240))
    game.putdata([area.getpixel((gx * scale + scale // 2, gy * scale + scale // 2))
                  for gy in range(240) for gx in range(320)])
    blocks = game.resize((w, h), Image.NEAREST)
    blurred = ImageChops.difference(area, blocks).convert("L").point(lambda v: v > 0 and 255)
    check(blurred.getbbox() is None,
          "scaled pixels are not exact %dx%d blocks (differences in %s)" %
          (scale, scale, blurred.getbbox()))
    return game, scale, (x, y, w, h)


def count(game, box, test):
    return sum(1 for p in game.crop(box).getdata() if test(p))


def white(p):
    return min(p) > 235


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def magenta(p):
    return p[0] > 240 and p[1] < 16 and p[2] > 240


START_ENTRY = (120, 100, 210, 116)
OTHER_ENTRIES = (110, 120, 290, 156)


def game_shows_pause(game, data):
    """How many of Pause.bmp's pixels are not drawn at (130, 105): 0 when paused."""
    pause = Image.open(os.path.join(data, "Pause.bmp")).convert("RGB")
    return sum(1 for y in range(pause.height) for x in range(pause.width)
               if not magenta(pause.getpixel((x, y))) and
               max(abs(a - b) for a, b in zip(pause.getpixel((x, y)),
                                              game.getpixel((130 + x, 105 + y)))) > 8)


def picture_when(browser, test, failure, seconds=5):
    """Screenshots until the game's picture passes test: the shot, and what
    game_picture gives. failure(picture) says what was wrong at the limit."""
    deadline = time.time() + seconds
    while True:
        shot = browser.screenshot()
        game, scale, box = game_picture(browser, shot)
        if test(game):
            return shot, game, scale, box
        check(time.time() < deadline, failure(game))


def pause_by_escape(browser, data, menu_may_show):
    """Presses Escape and waits for the pause picture. False when the menu
    shows instead, where menu_may_show allows it; a failed check otherwise."""
    browser.key("Escape")
    deadline = time.time() + 5
    while True:
        shown = game_picture(browser, browser.screenshot())[0]
        if not game_shows_pause(shown, data):
            return True
        if menu_may_show and menu_shown(shown):
            return False
        check(time.time() < deadline, "Escape did not pause the game: %s" % describe(shown))


# Each entry's band of the menu.
ENTRIES = ((110, 100, 290, 117), (110, 120, 290, 137), (110, 140, 290, 157))


def menu_shown_any(game):
    """The menu, whichever entry is highlighted."""
    return count(game, (0, 0, 320, 240), white) > 60000


def describe(game):
    return ("white %d of 76800, red in \"Start Game\" %d, red in the other entries %d" %
            (count(game, (0, 0, 320, 240), white), count(game, START_ENTRY, red),
             count(game, OTHER_ENTRIES, red)))


def menu_shown(game):
    return (count(game, (0, 0, 320, 240), white) > 60000 and
            count(game, START_ENTRY, red) > 20 and count(game, OTHER_ENTRIES, red) == 0)


def playing(game):
    # Not the white menu; the cursor, red in some of its frames, may be
    # where the menu's entries were.
    return count(game, (0, 0, 320, 240), white) < 20000


# A pad as navigator.getGamepads reports it, installed before the page's own
# scripts; the test presses its buttons by setting them.
STUB_PAD = """
window.testPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
  timestamp: 0, axes: [0, 0, 0, 0],
  buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
Object.defineProperty(navigator, 'getGamepads', {value: () => [testPad, null, null, null]});
"""


class TileSheet:
    """Tiles.bmp as drawn over the background: magenta shows pale yellow."""

    def __init__(self, data):
        sheet = Image.open(os.path.join(data, "Tiles.bmp")).convert("RGB")
        sheet.putdata([PALE_YELLOW if magenta(p) else p for p in sheet.getdata()])
        self.tiles = {(c, r): sheet.crop((c * TILE, r * TILE, (c + 1) * TILE, (r + 1) * TILE))
                      for c in range(sheet.width // TILE) for r in range(sheet.height // TILE)}

    def shows(self, game, col, row, place):
        """True when that cell shows that tile of the sheet exactly."""
        cell = game.crop((col * TILE, row * TILE, (col + 1) * TILE, (row + 1) * TILE))
        difference = ImageChops.difference(cell, self.tiles[place]).getextrema()
        return max(hi for _, hi in difference) <= 8

    def match(self, game, col, row):
        """(sheet column, sheet row) of a tile that cell shows, or None."""
        for place in self.tiles:
            if self.shows(game, col, row, place):
                return place
        return None

    def turned(self, place, clockwise=False):
        """The sheet's tile for a quarter turn counter-clockwise (or
        clockwise), and whether it looks different."""
        turned = (place[0], (place[1] + (1 if clockwise else 3)) % 4)
        return turned, ImageChops.difference(self.tiles[place],
                                             self.tiles[turned]).getbbox() is not None


def ink_columns(picture, top, bottom, left, right, ink):
    """Which columns of a band hold ink, from the first inked column on."""
    columns = [any(ink(picture.getpixel((x, y))) for y in range(top, bottom))
               for x in range(left, right)]
    first = columns.index(True)
    last = len(columns) - columns[::-1].index(True)
    return columns[first:last]


def likeness(a, b):
    """Share of columns inked alike, over the longer of the two."""
    length = max(len(a), len(b))
    a, b = a + [False] * (length - len(a)), b + [False] * (length - len(b))
    return sum(1 for x, y in zip(a, b) if x == y) / length


def reference_columns(font_file):
    """The status line's text drawn by FreeType from the game's own font file
    at the game's size (12 points at 72 dpi: 12 pixels)."""
    font = ImageFont.truetype(font_file, 12)
    picture = Image.new("L", (400, 24), 255)
    ImageDraw.Draw(picture).text((2, 2), STATUS_TEXT, font=font, fill=0)
    return ink_columns(picture, 0, 24, 0, 400, lambda v: v < 128)


# --- the tests -------------------------------------------------------------


def start_game(browser, url):
    browser.call("Page.navigate", url=url)
    browser.wait("typeof play !== 'undefined' && !play.disabled", 60,
                 "no \"Click to play\" (game loaded, font registered)")
    browser.click("#play")
    shot = None
    deadline = time.time() + 15
    while time.time() < deadline:
        shot = browser.screenshot()
        game, scale, box = game_picture(browser, shot)
        if menu_shown(game):
            return shot, game, scale, box
        time.sleep(0.3)
    raise Failure("no menu within 15 s of the click: %s" % describe(game))


def ended_page(browser, box, how):
    browser.wait("!ended.hidden && canvas.hidden", 10,
                 "no closing message after " + how)
    text = browser.eval("document.getElementById('ended-text').textContent")
    check("ended" in text, "closing message after %s reads %r" % (how, text))
    # Until the page has painted the change.
    x, y, w, h = box
    deadline = time.time() + 5
    while True:
        shot = browser.screenshot()
        area = shot.crop((x, y, x + w, y + h))
        background = count(area, (0, 0, w, h), lambda p: p == PAGE_BACKGROUND)
        lettered = count(area, (0, 0, w, h), lambda p: min(p) > 200)
        if background > 0.8 * w * h and lettered > 100:
            break
        check(time.time() < deadline, "after %s the screenshot shows no closing message on the"
              " page's background (%d of %d pixels the background, %d light)" %
              (how, background, w * h, lettered))
    print("%s: the page says %r and offers to play again" % (how, text))
    return shot


def test_game(site, data, shots):
    server = serve(site)
    browser = Browser()
    url = "http://127.0.0.1:%d/index.html" % server.server_port
    saved = []

    def save(shot, name):
        if shots:
            os.makedirs(shots, exist_ok=True)
            path = os.path.join(shots, name + ".png")
            shot.save(path)
            saved.append(path)

    try:
        # A pad the browser reports with the standard mapping, set by the test.
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=STUB_PAD)
        # The licence texts, the game's, the font's and those of Emscripten's
        # code in the game's .js and .wasm, beside the page and linked from it.
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined'", 60, "the page did not load")
        links = browser.eval("[...document.querySelectorAll('a')].map(a => a.href)")
        for name, text in (("LICENSE", "MIT License"),
                           ("arial.ttf.LICENSE", "SIL OPEN FONT LICENSE Version 1.1"),
                           ("emscripten.LICENSE", "The Emscripten Authors")):
            address = "http://127.0.0.1:%d/%s" % (server.server_port, name)
            check(address in links, "the page does not link %s: %s" % (name, links))
            with urllib.request.urlopen(address) as answer:
                check(text in answer.read().decode("utf-8"), "%s lacks %r" % (name, text))
        print("licences: the page links LICENSE (MIT), arial.ttf.LICENSE (SIL OFL 1.1) and"
              " emscripten.LICENSE (Emscripten's and musl's MIT notices)")

        # The menu, and its Exit.
        shot, game, scale, box = start_game(browser, url)
        fits = browser.eval("[innerWidth, innerHeight - keys.offsetHeight]")
        check(320 * (scale + 1) > fits[0] or 240 * (scale + 1) > fits[1],
              "scale %d, but %d would fit %s" % (scale, scale + 1, fits))
        print("menu: %s; scale %d in a %dx%d window, pixels exact %dx%d blocks" %
              (describe(game), scale, WINDOW[0], WINDOW[1], scale, scale))
        save(shot, "menu")

        # Full screen from the page's button, and back.
        check(browser.eval("document.fullscreenEnabled && !keys.querySelector('.fullscreen').hidden"),
              "no full-screen button where the browser has full screen")
        browser.click("#keys .fullscreen")
        browser.wait("document.fullscreenElement === document.documentElement", 5,
                     "the full-screen button did not go full screen")
        full, full_scale = game_picture(browser, browser.screenshot())[:2]
        check(menu_shown(full), "no menu in full screen: %s" % describe(full))
        browser.click("#keys .fullscreen")
        browser.wait("document.fullscreenElement === null", 5,
                     "the full-screen button did not leave full screen")
        print("full screen: the page's button went full screen (the menu at scale %d) and back" %
              full_scale)
        for name in ("ArrowDown", "ArrowDown", "Enter"):
            browser.key(name)
        ended_page(browser, box, "the menu's Exit")

        # The page's own button works from the keyboard once the game has
        # ended: it has the focus, and Enter reloads the page. Then into play.
        check(browser.eval("document.activeElement.id") == "again",
              "\"Play again\" does not have the focus")
        browser.eval("window.beforeReload = true")
        browser.key("Enter")
        browser.wait("typeof beforeReload === 'undefined'", 10,
                     "Enter on \"Play again\" did not reload the page")
        print("Enter on \"Play again\": the page reloaded")
        shot, game, scale, box = start_game(browser, url)
        browser.key("Enter")
        shot, game, scale, box = picture_when(
            browser, playing, lambda game: "Enter did not start a level: %s" % describe(game))
        check(count(game, (0, 0, 320, 240), magenta) == 0,
              "magenta drawn: the transparent colour shows")
        sheet = TileSheet(data)
        for col, row in ((0, 0), (7, 0), (0, 5), (7, 5)):
            check(sheet.match(game, col, row), "cell (%d, %d) is not a tile of the sheet" %
                  (col, row))
        check(sheet.match(game, 4, 3) is None, "no cursor on cell (4, 3) at the start")
        print("play: the playfield fills the %dx%d canvas at scale %d, the corner cells"
              " are tiles of the sheet, no magenta" % (box[2], box[3], scale))
        save(shot, "play")

        # A cell next to the cursor whose tile looks different when turned:
        # a fresh straight, curve or bonus tile (sheet columns 2, 3 and 5).
        # The rules turn a tile by its rotation, the sheet's row.
        moves = [("ArrowLeft", "ArrowRight", (-1, 0)), ("ArrowRight", "ArrowLeft", (1, 0)),
                 ("ArrowUp", "ArrowDown", (0, -1)), ("ArrowDown", "ArrowUp", (0, 1))]
        for there, back, (dx, dy) in moves:
            col, row = 4 + dx, 3 + dy
            before = sheet.match(game, col, row)
            if before and before[0] in (2, 3, 5) and sheet.turned(before)[1]:
                break
        else:
            raise Failure("no turnable tile next to the cursor")
        browser.key(there)
        picture_when(browser, lambda game: sheet.match(game, 4, 3) and
                     sheet.match(game, col, row) is None,
                     lambda game: "%s did not move the cursor from (4, 3) to (%d, %d)" %
                     (there, col, row))
        print("%s: the cursor moved from (4, 3) to (%d, %d)" % (there, col, row))
        browser.key("z")
        browser.key(back)
        turned = sheet.turned(before)[0]
        game = picture_when(
            browser, lambda game: sheet.shows(game, col, row, turned),
            lambda game: "Z did not turn the tile at (%d, %d) from sheet %s to %s; it shows %s" %
            (col, row, before, turned, sheet.match(game, col, row)))[1]
        print("Z: the tile at (%d, %d) turned a quarter counter-clockwise (sheet %s to %s)" %
              (col, row, before, turned))

        # The status line, in the game's own font.
        status = ink_columns(game, 218, 240, 0, 320, lambda p: p[0] < 90)
        own = likeness(status, reference_columns(os.path.join(data, "arial.ttf")))
        serif = browser.eval("""(() => {
            const c = document.createElement('canvas'); c.width = 400; c.height = 24;
            const g = c.getContext('2d'); g.fillStyle = '#fff'; g.fillRect(0, 0, 400, 24);
            g.fillStyle = '#000'; g.font = '12px serif'; g.textBaseline = 'bottom';
            g.fillText('%s', 2, 20);
            const d = g.getImageData(0, 0, 400, 24).data, columns = [];
            for (let x = 0; x < 400; x++) { let inked = false;
              for (let y = 0; y < 24; y++) if (d[(y * 400 + x) * 4] < 128) inked = true;
              columns.push(inked); }
            return columns; })()""" % STATUS_TEXT)
        first, last = serif.index(True), len(serif) - serif[::-1].index(True)
        substitute = likeness(status, serif[first:last])
        print("status line: %d columns wide; inked like FreeType's rendering of arial.ttf"
              " in %.0f%% of columns, like the browser's serif in %.0f%%" %
              (len(status), 100 * own, 100 * substitute))
        check(own >= 0.85 and own - substitute >= 0.1,
              "the status line is not drawn in the game's font")

        # The pad, with the desktop's table: the d-pad, the left stick, Start.
        def after_pad(change, test, what):
            browser.eval(change)
            deadline = time.time() + 5
            while True:
                game = game_picture(browser, browser.screenshot())[0]
                if test(game):
                    return
                check(time.time() < deadline, "the pad's %s did nothing" % what)

        def cursor_on(col, row, left):
            return lambda game: (sheet.match(game, col, row) is None and
                                 sheet.match(game, *left) is not None)

        after_pad("testPad.buttons[15].pressed = true", cursor_on(5, 3, (4, 3)), "d-pad right")
        after_pad("testPad.buttons[15].pressed = false; testPad.axes[0] = -0.9",
                  cursor_on(4, 3, (5, 3)), "stick left")
        after_pad("testPad.axes[0] = 0; testPad.buttons[9].pressed = true",
                  lambda game: game_shows_pause(game, data) == 0, "Start")
        after_pad("testPad.buttons[9].pressed = false", lambda game: True, "release of Start")
        after_pad("testPad.buttons[9].pressed = true",
                  lambda game: game_shows_pause(game, data) > 0, "second Start")
        browser.eval("testPad.buttons[9].pressed = false")
        print("pad (standard mapping): the d-pad and the stick moved the cursor, Start paused"
              " and resumed")

        # Pause: the picture on top, and nothing moves but the cursor.
        browser.key("p")
        shot, game = picture_when(
            browser, lambda game: game_shows_pause(game, data) == 0,
            lambda game: "P: %d pixels of Pause.bmp not drawn at (130, 105)" %
            game_shows_pause(game, data))[:2]
        save(shot, "pause")
        # Paused, every frame still reaches the page. The cursor's cell and the
        # beetle's legs animate on every frame drawn; a beetle that walked
        # through 40 frames would change more than its own 8 x 8 cell.
        shown = browser.frames_shown(40, 30)
        check(shown >= 40, "paused, only %d frames reached the page in 30 s" % shown)
        later = game_picture(browser, browser.screenshot())[0]
        cursor = (TILE * 4, TILE * 3, TILE * 5, TILE * 4)
        still, moved = game.copy(), later.copy()
        for picture in (still, moved):
            picture.paste((0, 0, 0), cursor)
        changed = ImageChops.difference(still, moved).getbbox()
        check(changed is None or (changed[2] - changed[0] <= 8 and changed[3] - changed[1] <= 8),
              "paused, but the screen changed in %s" % (changed,))
        print("P: Pause.bmp drawn at (130, 105); %d frames later only the cursor and the"
              " beetle's legs moved (%s)" % (shown, changed))
        # With nothing sounding in pause, the page's sound output rests; it
        # runs again as soon as play goes on.
        browser.wait("SDL.audioContext.state === 'suspended'", 10,
                     "paused, the page's sound output did not rest")
        browser.key("p")
        browser.wait("SDL.audioContext.state === 'running'", 2,
                     "play went on, but the page's sound output did not")
        print("sound output: suspended in pause, running again in play")

        # In play every frame reaches the page: half a second's worth must,
        # however slowly a busy machine draws them (the rate and the processor
        # time are the benchmark's). The beetle, which may have set out, walks
        # on, and may lose the level meanwhile; then the menu, which shows only
        # when its picture changes, leaves the count short, and a new game
        # plays.
        for attempt in range(2):
            start = time.time()
            shown = browser.frames_shown(30, 30)
            if shown >= 30:
                break
            game = game_picture(browser, browser.screenshot())[0]
            check(attempt == 0 and menu_shown_any(game),
                  "in play, only %d frames reached the page in 30 s: %s" % (shown, describe(game)))
            print("the level was lost while the frames were counted; a new game")
            browser.key("Enter")
            picture_when(browser, playing, lambda game: "Enter in the menu after a lost level:"
                         " no play: %s" % describe(game), 10)
        print("play: %d frames reached the page in %.2f s" % (shown, time.time() - start))

        # Escape pauses; a tab has no launcher to go back to. On a quick
        # machine the beetle may set out and lose the level before: a press
        # during the level end's pause is dropped, and the menu follows,
        # where Enter on "Start Game" plays again.
        if not pause_by_escape(browser, data, menu_may_show=True):
            print("the level was lost before Escape; a new game")
            browser.key("Enter")
            picture_when(browser, playing, lambda game: "Enter in the menu after a lost level:"
                         " no play: %s" % describe(game), 10)
            pause_by_escape(browser, data, menu_may_show=False)
        # Frames of the pause still come after it, from a game that goes on.
        shown = browser.frames_shown(10, 10)
        check(browser.eval("!ended.hidden") is False, "Escape ended the game")
        check(shown >= 10, "after Escape only %d frames reached the page in 10 s (the page %s): %s"
              % (shown, browser.eval("document.visibilityState"),
                 describe(game_picture(browser, browser.screenshot())[0])))
        print("Escape: the game paused and goes on")

        # Keys the game has no role for reach the browser: Tab moves the focus.
        check(browser.eval("document.activeElement === canvas"), "the canvas lost the focus")
        browser.key("Tab")
        check(browser.eval("document.activeElement !== canvas"),
              "Tab did not move the focus off the canvas")
        print("Tab: the browser moved the focus off the canvas")

        # The quit combination (L, R and Start) still ends the game.
        browser.chord("q", "w", "Enter")
        shot = ended_page(browser, box, "Q + W + Enter")
        save(shot, "end")

        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("console: no exception, no error")
        for path in saved:
            print("screenshot:", path)
    finally:
        browser.close()
        server.shutdown()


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
        return [tuple(item) for item in self.browser.eval("sent.splice(0)")]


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
        x, y = page.centre("#play")
        page.touch("touchStart", (x, y, 1))
        page.touch("touchEnd", (x, y, 1))
        browser.wait("start.hidden", 10, "a tap on \"Click to play\" did not start the game")
        browser.eval("""(() => { const g = Module.canvas.getContext('2d'), fill = g.fillRect;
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
            window.sent = []; const sendInput = Module.sendInput;
            Module.sendInput = function (kind, value) {
              sent.push([kind, value]); return sendInput.apply(this, arguments); }; })()""")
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


def test_replay(site, cases):
    server = serve(site)
    # Nobody clicks this page, and the game plays its sounds all the same.
    browser = Browser("--autoplay-policy=no-user-gesture-required")
    try:
        start = time.time()
        browser.call("Page.navigate", url="http://127.0.0.1:%d/replay.html" % server.server_port)
        browser.wait("typeof output !== 'undefined' && output.some(line => /^\\[  (PASSED|FAILED) {2}\\]/.test(line))", 600,
                     "the replay test did not finish")
        output = browser.eval("output.join('\\n')")
        check("[  PASSED  ] 1 test" in output, "the replay test failed:\n" + output)
        compared = 0
        for name in sorted(os.listdir(cases)):
            if not name.endswith(".case"):
                continue
            expected_name = name[:-len(".case")] + ".expected"
            try:
                summary = browser.eval("Module.readSummary('%s')" % expected_name)
            except Failure:
                continue  # a case the page does not play
            with open(os.path.join(cases, expected_name), encoding="utf-8") as f:
                expected = f.read()
            check(summary == expected, "%s differs in the browser:\n%s\ndesktop:\n%s" %
                  (expected_name, summary, expected))
            print("replay %s in the browser: %d summary lines, byte for byte the desktop's" %
                  (name, summary.count("\n")))
            compared += 1
        check(compared, "no replay case was played in the browser")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("replay: %.0f s in the page; console: no exception, no error" %
              (time.time() - start))
    finally:
        browser.close()
        server.shutdown()


# --- installable and offline ------------------------------------------------


def check_manifest(browser):
    """The manifest as Chromium reads it: no errors, and icons of 192 and 512
    pixels that are what they say, plain and maskable, the maskable ones
    opaque with the picture inside the circle a launcher may cut to."""
    answer = browser.call("Page.getAppManifest")
    check(answer.get("url", "").endswith("/manifest.webmanifest"),
          "the page names no manifest: %s" % answer.get("url"))
    check(not answer["errors"], "the manifest has errors: %s" % answer["errors"])
    # Chromium's own reading where it gives one (it leaves out the purpose).
    written = json.loads(answer["data"])
    purposes = {urllib.parse.urljoin(answer["url"], icon["src"]): icon.get("purpose", "any")
                for icon in written["icons"]}
    manifest = answer.get("manifest") or dict(
        written, display="k" + written.get("display", "").capitalize(),
        themeColor=written.get("theme_color"), backgroundColor=written.get("background_color"),
        icons=[dict(icon, url=urllib.parse.urljoin(answer["url"], icon["src"]))
               for icon in written["icons"]])
    check(manifest.get("display") in ("kFullscreen", "kStandalone") and
          manifest.get("name") and written.get("short_name") and
          manifest.get("themeColor") and manifest.get("backgroundColor"),
          "the manifest lacks a name, a display or its colours: %s" % manifest)
    found = set()
    for icon in manifest["icons"]:
        if icon["type"] != "image/png":
            continue
        with urllib.request.urlopen(icon["url"]) as answer_file:
            picture = Image.open(io.BytesIO(answer_file.read())).convert("RGBA")
        size = picture.width
        check(icon["sizes"] == "%dx%d" % picture.size and picture.width == picture.height,
              "%s says %s but is %dx%d" % (icon["url"], icon["sizes"], *picture.size))
        purpose = purposes[icon["url"]]
        if purpose == "maskable":
            ground = picture.getpixel((0, 0))
            outside = [(x, y) for y in range(size) for x in range(size)
                       if picture.getpixel((x, y)) != ground and
                       (x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2 > (0.4 * size) ** 2]
            check(min(p[3] for p in picture.getdata()) == 255, "%s is not opaque" % icon["url"])
            check(not outside, "%s draws outside its safe circle at %s" %
                  (icon["url"], outside[:3]))
            check(len(set(picture.getdata())) > 3, "%s shows no picture" % icon["url"])
        found.add((size, purpose))
    for needed in ((192, "any"), (512, "any"), (512, "maskable")):
        check(needed in found, "no %d pixel %s icon in the manifest: %s" % (*needed, found))
    errors = browser.call("Page.getInstallabilityErrors")["installabilityErrors"]
    check(not errors, "Chromium would not install the page: %s" % errors)
    print("manifest: no errors, display %s, icons %s; installable" %
          (manifest["display"], sorted(found)))


def test_offline(site):
    """One visit, then a reload with the server stopped and the browser
    offline: the page still opens and plays, from this build's cache."""
    server = serve(site)
    browser = Browser()
    base = "http://127.0.0.1:%d/" % server.server_port
    try:
        start_game(browser, base)
        favicon = browser.eval("[...document.querySelectorAll('link[rel=icon]')]"
                               ".map(l => l.href)")
        check(favicon, "no favicon")
        for href in favicon:
            with urllib.request.urlopen(href) as answer:
                head = answer.read(64)
            check(head.startswith(b"\x89PNG") or b"<svg" in head or head.startswith(b"<?xml"),
                  "the favicon %s is no picture: %r" % (href, head))
        check(browser.eval("document.querySelector('meta[name=description]').content"),
              "no meta description")
        loaded = browser.eval("(b => [b.value, b.max])(document.getElementById('loading-bar'))")
        check(loaded[0] == loaded[1] == os.path.getsize(os.path.join(site, "crawlway.data")),
              "the loading bar did not count the data file's bytes: %s" % loaded)
        check_manifest(browser)

        browser.wait("navigator.serviceWorker.ready.then(r => r.active.state === 'activated')",
                     60, "no service worker active")
        caches = browser.eval("""caches.keys().then(names => Promise.all(names.map(n =>
            caches.open(n).then(c => c.keys()).then(k => [n, k.length]))))""")
        check(len(caches) == 1 and re.fullmatch(r"crawlway-[0-9a-f]{16}", caches[0][0]),
              "not one cache named for the build: %s" % caches)
        print("first visit: the service worker keeps %d files in %s" %
              (caches[0][1], caches[0][0]))

        server.shutdown()
        server.server_close()
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0,
                     downloadThroughput=-1, uploadThroughput=-1)
        check(not browser.eval("fetch('%sno-such-file').then(() => true, () => false)" % base),
              "the network still answers")
        browser.problems.clear()  # the refused fetch just now
        shot, game, scale, box = start_game(browser, base)
        check(browser.eval("navigator.serviceWorker.controller !== null"),
              "the reloaded page is not served by the service worker")
        # The sounds, from the cache too, decoded by Web Audio as the game opens them.
        browser.wait("SDL.audios.some(a => a) && SDL.audios.every(a => !a ||"
                     " (a.webAudio && a.webAudio.decodedBuffer))", 30,
                     "the game's sounds were not decoded")
        sounds = browser.eval("SDL.audios.filter(a => a).length")
        browser.key("Enter")
        game = game_picture(browser, browser.screenshot())[0]
        check(playing(game), "offline, Enter did not start a level: %s" % describe(game))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("offline, server stopped: the page reloaded from the cache, the menu showed"
              " with its %d sounds decoded, and Enter started a level" % sounds)
    finally:
        browser.close()
        server.shutdown()


def rewrite(folder, name, old, new):
    """Changes a served file and its gzip copy alike."""
    path = os.path.join(folder, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    check(old in text, "%s lacks %r" % (name, old))
    text = text.replace(old, new)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if os.path.exists(path + ".gz"):
        with gzip.open(path + ".gz", "wt", encoding="utf-8") as f:
            f.write(text)


def test_new_build(site):
    """A new build's worker waits while a page of the old build runs, takes
    over when "Play again" reloads a page whose game has ended, and then
    deletes the old build's cache: no page sees both builds' files."""
    folder = tempfile.mkdtemp(prefix="crawlway-site-")
    shutil.copytree(site, folder, dirs_exist_ok=True)
    server = serve(folder)
    browser = Browser()
    base = "http://127.0.0.1:%d/" % server.server_port
    names = "caches.keys().then(names => names.sort())"
    try:
        start_game(browser, base)
        browser.wait("navigator.serviceWorker.ready.then(r => r.active.state === 'activated')",
                     60, "no service worker active")
        old = browser.eval(names)

        # The next build: a page that says so, and a worker with a new cache.
        rewrite(folder, "index.html", "<title>Crawlway</title>",
                "<title>Crawlway</title><meta name=\"build\" content=\"next\">")
        rewrite(folder, "sw.js", old[0], "crawlway-0123456789abcdef")
        browser.eval("navigator.serviceWorker.getRegistration().then(r => r.update())")
        browser.wait("navigator.serviceWorker.getRegistration().then(r => r.waiting !== null)",
                     60, "the new build's worker is not waiting")
        both = browser.eval(names)
        check(both == sorted(old + ["crawlway-0123456789abcdef"]),
              "the new build's files are not kept apart: %s" % both)
        check(not browser.eval("document.querySelector('meta[name=build]')"),
              "the old page changed")

        for name in ("ArrowDown", "ArrowDown", "Enter"):
            browser.key(name)
        browser.wait("!ended.hidden", 10, "no closing message after the menu's Exit")
        browser.click("#again")
        deadline = time.time() + 60
        while True:
            try:
                if browser.eval("document.querySelector('meta[name=build]') !== null && "
                                "typeof play !== 'undefined' && !play.disabled"):
                    break
            except Failure:
                pass  # between two pages
            check(time.time() < deadline, "\"Play again\" did not load the new build")
            time.sleep(0.2)
        browser.wait("caches.keys().then(n => n.length === 1)", 30,
                     "the old build's cache was not deleted")
        check(browser.eval(names) == ["crawlway-0123456789abcdef"],
              "the caches after the new build took over: %s" % browser.eval(names))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("new build: its worker waited beside %s while the old page ran; \"Play again\""
              " loaded the new build and the old cache was deleted" % old[0])
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


# --- the speed benchmark (measured and printed, never judged) ---------------


def renderer_cpu_seconds(root):
    """User and system time of each renderer process under a Chromium, by
    process: other browsers on the machine are not counted."""
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                renderer = b"--type=renderer" in f.read()
        except OSError:
            continue
        stats[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]), renderer)
    family, grew = {root}, True
    while grew:
        grew = False
        for pid, (parent, _, _) in stats.items():
            if parent in family and pid not in family:
                family.add(pid)
                grew = True
    return {pid: stats[pid][1] / os.sysconf("SC_CLK_TCK")
            for pid in family if pid in stats and stats[pid][2]}


def cpu_share(browser, seconds):
    """The browser's renderers' share of one core over an interval, by /proc
    (those alive at both ends), and the page's own main-thread share by
    Chromium's TaskDuration."""
    def task():
        metrics = browser.call("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    cpu, busy, start = renderer_cpu_seconds(browser.process.pid), task(), time.time()
    time.sleep(seconds)
    elapsed = time.time() - start
    now = renderer_cpu_seconds(browser.process.pid)
    used = sum(now[pid] - cpu[pid] for pid in now if pid in cpu)
    return used / elapsed, (task() - busy) / elapsed


# The moments the game clears its screen for a frame, on the canvas it draws on.
FRAME_CLOCK = """(() => { const g = Module.canvas.getContext('2d'), fill = g.fillRect;
    window.frameTimes = []; g.fillRect = function (x, y, w, h) {
      if (w === 320 && h === 240) frameTimes.push(performance.now());
      return fill.apply(this, arguments); }; })()"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def time_to_ready(site, compressed):
    """Seconds from navigation to "Click to play" on a 9 Mbit/s line with
    40 ms latency, on a first visit (no cache, no service worker), and the
    bytes that crossed the line."""
    server = serve(site, CompressedHandler if compressed else QuietHandler)
    browser = Browser()
    try:
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        browser.call("Network.setBypassServiceWorker", bypass=True)
        rate = 9e6 / 8
        browser.call("Network.emulateNetworkConditions", offline=False, latency=40,
                     downloadThroughput=rate, uploadThroughput=rate)
        browser.call("Page.navigate", url="http://127.0.0.1:%d/" % server.server_port)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 120,
                     "no \"Click to play\" on the slow line")
        # The page marks the moment itself; before it did, the poll's moment.
        ready = browser.eval("""(() => { const m = performance.getEntriesByName('ready');
            return (m.length ? m[0].startTime : performance.now()) / 1000; })()""")
        moved = browser.eval("""performance.getEntriesByType('navigation').concat(
            performance.getEntriesByType('resource')).reduce((n, e) => n + e.transferSize, 0)""")
        arrived = browser.eval("""Math.max(...performance.getEntriesByType('resource')
            .filter(e => /crawlway\\.(data|wasm|js)$/.test(e.name)).map(e => e.responseEnd)) / 1000""")
        browser.call("Page.navigate", url="about:blank")
        return ready, moved, arrived
    finally:
        browser.close()
        server.shutdown()


def speed(site, seconds):
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    for compressed in (False, True):
        runs = sorted(time_to_ready(site, compressed) for _ in range(3))
        print("ready on 9 Mbit/s, 40 ms, %s: %s s (median %.2f s, its files all in by %.2f s),"
              " %d bytes transferred" % (
                  "gzip-precompressed files" if compressed else "files as built",
                  " ".join("%.2f" % r[0] for r in runs), runs[1][0], runs[1][2], runs[1][1]))

    server = serve(site)
    browser = Browser()
    url = "http://127.0.0.1:%d/index.html" % server.server_port
    try:
        browser.call("Performance.enable")
        start_game(browser, url)
        time.sleep(1)
        renderer, page = cpu_share(browser, seconds)
        print("menu: renderers %.1f%% of a core, the page's main thread %.1f%%" %
              (100 * renderer, 100 * page))

        def menu_now():
            return menu_shown_any(game_picture(browser, browser.screenshot())[0])

        # The beetle walks unsteered and may lose the level while play is
        # measured; then the menu's frames would be counted as play's, so
        # play is measured again in a new game.
        for attempt in range(3):
            browser.key("Enter")
            browser.eval(FRAME_CLOCK)
            renderer, page = cpu_share(browser, seconds)
            times = browser.eval("frameTimes")
            if not menu_now():
                break
            print("play: the level was lost while measured; a new game")
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(len(gaps) > 10, "only %d frames drawn in play" % len(times))
        print("play: renderers %.1f%% of a core, the page's main thread %.1f%%; %d frames,"
              " interval median %.1f ms, 95th percentile %.1f ms, longest %.1f ms" %
              (100 * renderer, 100 * page, len(times), percentile(gaps, 0.5),
               percentile(gaps, 0.95), max(gaps)))

        # The same for the pause: lost just before P, the level would leave
        # the menu measured instead.
        browser.key("p")
        time.sleep(1)
        for attempt in range(3):
            if not menu_now():
                break
            print("pause: the level was lost before P; a new game")
            browser.key("Enter")
            browser.key("p")
            time.sleep(1)
        check(not menu_now(), "the menu shows where the pause should: %s" %
              describe(game_picture(browser, browser.screenshot())[0]))
        browser.eval("frameTimes.length = 0")
        renderer, page = cpu_share(browser, seconds)
        print("pause: renderers %.1f%% of a core, the page's main thread %.1f%%; %d frames"
              " drawn, the menu %s at the end" % (100 * renderer, 100 * page,
                                                  browser.eval("frameTimes.length"),
                                                  "shown" if menu_now() else "not shown"))

        browser.key("p")
        cover = browser.call("Target.createTarget", url="about:blank")["targetId"]
        try:
            browser.wait("document.visibilityState === 'hidden'", 10,
                         "the page was not hidden behind a new tab")
            time.sleep(1)
            renderer, page = cpu_share(browser, seconds)
            print("hidden behind another tab: renderers %.1f%% of a core, the page's main"
                  " thread %.1f%%" % (100 * renderer, 100 * page))
        finally:
            browser.call("Target.closeTarget", targetId=cover)
        print("load average after: %s" % open("/proc/loadavg").read().split()[:3])
    finally:
        browser.close()
        server.shutdown()


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "game":
        test_game(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif len(sys.argv) == 4 and sys.argv[1] == "touch":
        test_touch(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "replay":
        test_replay(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "offline":
        test_offline(sys.argv[2])
        test_new_build(sys.argv[2])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "speed":
        speed(sys.argv[2], float(sys.argv[3]) if len(sys.argv) > 3 else 10)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure)
        sys.exit(1)
