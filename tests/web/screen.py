"""Reading the game's screen from a screenshot (python3-pil), and the steps
every test takes: the page loaded and started, the closing message shown."""
import base64
import io
import os
import time

from PIL import Image, ImageChops, ImageDraw, ImageFont

from driver import Failure, check

PALE_YELLOW = (255, 255, 192)  # the playing screen's background
PAGE_BACKGROUND = (0x2b, 0x2b, 0x22)
TILE = 36
STATUS_TEXT = "Score needed: 110   Score: 0   Bonus: 0   Level: 1"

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


def canvas_picture(browser):
    """The game's picture as the game drew it, read from the canvas it draws
    on, 320 x 240: whatever the page lays over the screen (a notice, the
    on-screen pad) is not in it. For what the game shows, not how the page
    scales it."""
    url = browser.eval("Module.canvas.toDataURL('image/png')")
    picture = Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")
    check(picture.size == (320, 240), "the game's canvas is %dx%d" % picture.size)
    return picture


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
