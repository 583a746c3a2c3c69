"""Touch play on a phone and a tablet, in Chromium's touch emulation."""
import time

from driver import Browser, check, serve
from screen import *
from touchpage import DOWN, FAST, LEFT, RIGHT, START, TURN_LEFT, TURN_RIGHT, UP, TouchPage, \
    cursor_at, layout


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
        browser.eval("crawlway.repeat.delay = 1e8")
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

        # The ended game's notice comes first; closed by a tap, the menu
        # takes taps again. Another level, by touch alone again.
        browser.wait("!document.getElementById('shared').hidden && "
                     "'ready' in document.getElementById('shared').dataset", 10,
                     "%s: no notice after the game" % name)
        page.tap(*page.centre("#shared-close"))
        browser.wait("document.getElementById('shared').hidden", 5,
                     "%s: a tap on the notice's Close did not close it" % name)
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
