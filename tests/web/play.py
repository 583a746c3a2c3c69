"""The page and the game with a keyboard, a mouse and a pad; and a recorded
replay played through the browser version."""
import os
import time
import urllib.request

from PIL import ImageChops

from driver import WINDOW, Browser, Failure, check, serve
from screen import *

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

        # The cover speaks to a mouse player, and says what the game asks.
        browser.wait("!play.disabled", 60, "the game did not load")
        cover = browser.eval("[play.textContent, start.innerText]")
        check(cover[0] == "Click to play" and
              "Turn the tiles so that the beetle always finds a way" in cover[1],
              "the cover reads %r" % cover[1])
        print("cover: %r, and one line on what to do" % cover[0])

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
        print("console: no exception, no error, no warning")
        for path in saved:
            print("screenshot:", path)
    finally:
        browser.close()
        server.shutdown()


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
        print("replay: %.0f s in the page; console: no exception, no error, no warning" %
              (time.time() - start))
    finally:
        browser.close()
        server.shutdown()
