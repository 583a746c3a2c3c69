"""Phones, upright and turned: every control a fingertip's size and named in
words, the layout still at a whole scale; Exit by touch showing the closing
message; a held direction repeating as a held key does."""
import time

from driver import Browser, check, serve
from screen import ENTRIES, describe, ended_page, menu_shown, playing
from touchpage import LEFT, TouchPage, layout

# name, CSS size upright, device pixels per CSS pixel, the scales expected
# upright and turned.
PHONES = (("phone", 390, 844, 3, (3, 4)), ("small phone", 360, 640, 3, (3, 3)))
FINGERTIP = 44

# Every visible button, link and focusable element, with its size in CSS
# pixels; the closing message, the failure's sentence, the notices and the runs kept are each
# shown a moment to be measured with the rest.
SIZES = """(() => {
    const covers = ['ended', 'failed', 'update', 'shared', 'runs'].map(id => document.getElementById(id));
    const hidden = covers.map(c => c.hidden);
    covers.forEach(c => { c.hidden = false; });
    const sizes = [...document.querySelectorAll('button, a, [tabindex]')]
      .filter(e => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden')
      .map(e => { const r = e.getBoundingClientRect();
                  return [e.id || e.getAttribute('aria-label') || e.textContent.trim(),
                          r.width, r.height, e.tagName]; });
    covers.forEach((c, i) => { c.hidden = hidden[i]; });
    return sizes; })()"""


def fingertip_sized(page, name):
    sizes = page.browser.eval(SIZES)
    buttons = [s for s in sizes if s[3] != "A"]
    small = [s for s in buttons if s[1] < FINGERTIP or s[2] < FINGERTIP]
    check(len(buttons) >= 10, "%s: only %d controls found: %s" % (name, len(buttons), sizes))
    check(not small, "%s: controls smaller than %d x %d CSS pixels: %s" %
          (name, FINGERTIP, FINGERTIP, small))
    smallest = min(buttons, key=lambda s: min(s[1], s[2]))
    print("%s: %d controls, the smallest %s at %.0f x %.0f CSS pixels" %
          (name, len(buttons), smallest[0], smallest[1], smallest[2]))


def named(browser, name):
    """Every button, link and picture the accessibility tree shows has a
    name in words, not a symbol."""
    nodes = browser.call("Accessibility.getFullAXTree")["nodes"]
    controls = [(n["role"]["value"], n.get("name", {}).get("value", "")) for n in nodes
                if not n.get("ignored") and n.get("role", {}).get("value") in
                ("button", "link", "img", "image")]
    unnamed = [c for c in controls if not any(ch.isalpha() for ch in c[1])]
    check(controls and not unnamed, "%s: controls without a name in words: %s" % (name, unnamed))
    print("%s: %d controls, each named: %s" % (name, len(controls),
                                               ", ".join(sorted({c[1] for c in controls}))))


def sizes_and_names(site, data):
    server = serve(site)
    try:
        for name, width, height, ratio, scales in PHONES:
            browser = Browser()
            try:
                url = "http://127.0.0.1:%d/" % server.server_port
                page = TouchPage(browser, url, data, width, height, ratio)
                fingertip_sized(page, name + " before the start")
                named(browser, name)
                page.start(name)
                browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
                layout(page, name, scales[0])
                fingertip_sized(page, name)
                page.resize(height, width)
                browser.wait("innerWidth === %d" % height, 5, "the page was not turned")
                drawn = browser.eval("window.drawn")
                browser.wait("window.drawn > %d" % (drawn + 2), 10, "no frame after the turn")
                layout(page, name + " turned", scales[1])
                fingertip_sized(page, name + " turned")
                check(not browser.problems, "the console reported:\n  " +
                      "\n  ".join(browser.problems))
            finally:
                browser.close()
    finally:
        server.shutdown()


def exit_by_touch(site, data):
    """A tap on the menu's Exit, held 80 and 300 ms: the closing message
    shows and stays, though its button appears under the finger; a tap of
    its own on "Play again" then reloads the page."""
    server = serve(site)
    browser = Browser()
    try:
        page = TouchPage(browser, "http://127.0.0.1:%d/" % server.server_port, data, 390, 844, 3)
        for held in (0.08, 0.3):
            page.start("phone")
            browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
            game, scale, box = layout(page, "phone", 3)
            check(menu_shown(game), "no menu: %s" % describe(game))
            left, top, right, bottom = ENTRIES[2]
            x, y, w, h = browser.eval("(() => { const r = canvas.getBoundingClientRect();"
                                      " return [r.x, r.y, r.width, r.height]; })()")
            at = (x + 160 * w / 320, y + (top + bottom) / 2 * h / 240)
            browser.eval("window.beforeReload = true")
            # The finger's time on the glass is the tap itself, not a wait.
            page.touch("touchStart", (at[0], at[1], 1))
            time.sleep(held)
            page.touch("touchEnd", (at[0], at[1], 1))
            ended_page(browser, box, "a %d ms tap on Exit" % (held * 1000))
            # Until the page has handled the tap's click, and painted since.
            browser.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            check(browser.eval("window.beforeReload === true && !ended.hidden"),
                  "a %d ms tap on Exit went on to press \"Play again\"" % (held * 1000))
            x, y = page.centre("#again")
            page.touch("touchStart", (x, y, 1))
            page.touch("touchEnd", (x, y, 1))
            browser.wait("typeof beforeReload === 'undefined'", 10,
                         "a tap of its own on \"Play again\" did not reload the page")
            browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "no page after Play again")
            print("a %d ms tap on Exit: the closing message showed and stayed; a tap of its own"
                  " on \"Play again\" reloaded the page" % (held * 1000))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()
        server.shutdown()


def held_direction_repeats(site, data):
    """Left held in play presses again and again, each press moving the
    cursor a cell, the first repeat no sooner than the page's delay and the
    next no sooner than its interval (timers can be late, never early)."""
    server = serve(site)
    browser = Browser()
    try:
        page = TouchPage(browser, "http://127.0.0.1:%d/" % server.server_port, data, 390, 844, 3)
        page.start("phone")
        browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
        delay, every = browser.eval("[crawlway.repeat.delay, crawlway.repeat.every]")
        page.tap_game(160, 105)
        game = page.game()
        check(playing(game), "a tap on \"Start Game\" did not start a level")
        # Row 3's cells that show no tile: the cursor's, at column 4, and any
        # the beetle stands on.
        before = {col for col in range(8) if page.sheet.match(game, col, 3) is None}
        check(4 in before, "no cursor at column 4 of row 3 at the start")
        page.sent()
        x, y = page.control(LEFT)
        page.touch("touchStart", (x, y, 1))
        browser.wait("sent.filter(s => s[0] === 'press').length >= 4", 10,
                     "a held left pressed fewer than 4 times in 10 s: %s" % browser.eval("sent"))
        page.touch("touchEnd", (x, y, 1))
        page.settle()
        times = browser.eval("sentAt.slice()")
        sent = page.sent()
        presses = sum(1 for kind, button in sent if kind == "press")
        check(sent == [("press", LEFT)] * presses + [("release", LEFT)],
              "a held left sent %s" % sent)
        gaps = [b - a for a, b in zip(times, times[1:presses])]
        check(gaps[0] >= delay - 1 and all(g >= every - 1 for g in gaps[1:]),
              "repeats came too soon: %s ms apart" % gaps)
        game = page.game()
        after = {col for col in range(8) if page.sheet.match(game, col, 3) is None}
        expected = (4 - presses) % 8
        check(after == (before - {4}) | {expected},
              "after %d presses of left from column 4 the cursor is not on column %d (cells"
              " without a tile before: %s, after: %s)" % (presses, expected, before, after))
        print("held left: %d presses, the first repeat after %.0f ms, then %s ms apart; the"
              " cursor moved %d cells" % (presses, gaps[0],
                                          " ".join("%.0f" % g for g in gaps[1:]), presses))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()
        server.shutdown()


def test_phones(site, data):
    sizes_and_names(site, data)
    exit_by_touch(site, data)
    held_direction_repeats(site, data)
