"""Runs as links: a game played by touch on a phone is shared; its link,
opened in a fresh profile, is verified and watched to the same end, and the
desktop's --watch says the same of it; a seven-level run jumped to level 3
and watched at x16 shows only what watching at x1 shows; the mangled links of
tests/links/mangled.txt each come to the outcome the desktop comes to;
addresses of 2 and 10 MB are refused at once; the viewer is left at any
moment; the runs kept are listed, forgotten and watched."""
import os
import re
import subprocess
import tempfile
import time

from driver import Browser, check, serve
from screen import menu_shown, playing, describe
from touchpage import FAST, TouchPage

# Stand-in for a phone's share sheet, installed before the page's scripts:
# what the page hands it is kept.
SHARE_SHEET = """
window.sheets = [];
Object.defineProperty(navigator, 'share', {value: function (data) {
  sheets.push(data); return Promise.resolve(); }});
"""

# Each frame the page shows, as a hash of its pixels, in window.shownFrames; read
# back from a canvas of the test's own.
FRAME_HASHES = """(() => {
  window.shownFrames = [];
  const copy = document.createElement('canvas');
  copy.width = 320; copy.height = 240;
  const reader = copy.getContext('2d', {willReadFrequently: true});
  const display = Module.display.getContext('2d', {alpha: false}), draw = display.drawImage;
  display.drawImage = function (source) {
    reader.drawImage(source, 0, 0);
    const pixels = new Uint32Array(reader.getImageData(0, 0, 320, 240).data.buffer);
    let hash = 2166136261;
    for (let i = 0; i < pixels.length; i++) hash = Math.imul(hash ^ pixels[i], 16777619);
    shownFrames.push(hash >>> 0);
    return draw.apply(this, arguments);
  }; })()"""

SEVEN_LEVELS = "fuzz/corpus/run/seven-levels-then-lost-1.txt"
# The game has given the page its verdict on the run watched.
HEARD = "document.getElementById('verdict').classList.contains('heard')"


def link_text(path):
    with open(path) as f:
        return f.read().strip().split("#run=", 1)[1]


def loaded(browser, url, expected_label):
    # From elsewhere: a link that differs only in its fragment would not load anew.
    browser.call("Page.navigate", url="about:blank")
    browser.wait("location.href === 'about:blank'", 10, "no blank page")
    browser.call("Page.navigate", url=url)
    browser.wait("typeof play !== 'undefined' && !play.disabled", 60,
                 "no start button (game loaded, font registered)")
    label = browser.eval("play.textContent")
    check(expected_label is None or label == expected_label,
          "the start button says %r, not %r" % (label, expected_label))


def watch(browser, url):
    """Opens the link and starts watching; the verdict."""
    loaded(browser, url, "Watch the run")
    browser.eval(FRAME_HASHES)
    browser.click("#play")
    browser.wait(HEARD, 20, "no verdict")
    check(browser.eval("document.body.classList.contains('watching')"), "no viewer shown")
    return browser.eval("document.getElementById('verdict').textContent")


def watched_to_the_end(browser, seconds, what):
    browser.wait("!ended.hidden", seconds, "%s: the run did not end" % what)
    return browser.eval("document.getElementById('ended-text').textContent")


def desktop_says(game, data, text, whole=False):
    """The first line `crawlway --watch` prints for the link (or, `whole`,
    the text) in a file: its verdict, said before the run is shown, which is
    then not waited for, or the sentence that refuses it."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8",
                                     newline="") as f:
        f.write(text if whole else "https://example.org/crawlway/#run=" + text + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([os.path.abspath(game), "--watch", f.name], cwd=data, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        said = process.stdout.readline().strip()
        if not said:
            process.wait()
            said = process.stderr.read().strip()
            said = said[len("Crawlway: "):] if said.startswith("Crawlway: ") else said
        return said
    finally:
        process.kill()
        process.wait()
        os.unlink(f.name)


def touch_game_shared(url, data):
    """A game played by touch on a phone, lost; the page offers it and the
    share sheet gets the link. Returns the run's text and the notice's words."""
    browser = Browser()
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=SHARE_SHEET)
        page = TouchPage(browser, url, data, 390, 844, 3)
        page.start("phone")
        browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
        page.tap_game(160, 105)
        check(playing(page.game()), "a tap on \"Start Game\" did not start a level")
        # A few tiles turned, then fast-forward held until the level is lost.
        for cell in ((7, 3), (6, 3), (7, 2)):
            page.tap_game(cell[0] * 36 + 18, cell[1] * 36 + 18)
        x, y = page.press(FAST)
        browser.wait("!document.getElementById('shared').hidden", 90, "no offer to share after the game was lost")
        page.touch("touchEnd", (x, y, 1))
        words = browser.eval("document.getElementById('shared-text').textContent")
        # Offered as the game ends, before the level end's pause and the menu.
        deadline = time.time() + 10
        while not menu_shown(page.game()):
            check(time.time() < deadline, "no menu after the game was lost: %s" %
                  describe(page.game()))
            time.sleep(0.2)
        browser.wait("'ready' in document.getElementById('shared').dataset", 5,
                     "the notice never took taps")
        x, y = page.centre("#shared .share")
        page.tap(x, y)
        browser.wait("sheets.length === 1", 5, "the share sheet was not opened")
        sheet = browser.eval("sheets[0]")
        kept = browser.eval("JSON.parse(localStorage.getItem('crawlway-runs'))")
        check(sheet["url"].startswith(url.split("#")[0] + "#run="),
              "the shared link is not the page's own address: %s" % sheet["url"][:80])
        text = sheet["url"].split("#run=", 1)[1]
        # Kept as the game gave it: the run as a link's fragment.
        check(kept["last"]["text"] == "#run=" + text and kept["best"]["text"] == "#run=" + text,
              "the run kept is not the one shared")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("phone: a touch game, %s; shared as a link of %d characters" %
              (words, len(sheet["url"])))
        return text, words
    finally:
        browser.close()


def shared_link_watched(url, data, game, text, words):
    """The link in a fresh profile: verified, watched at x1 to the end; the
    desktop says the same."""
    browser = Browser()
    try:
        said = watch(browser, url + "#run=" + text)
        level, score = words.rstrip(".").split(", ")
        expected = "Verified: %s, %s" % (level.lower(), score)
        check(said == expected, "the page says %r of the shared run, not %r" % (said, expected))
        ended = watched_to_the_end(browser, 120, "x1")
        check(ended == said + ".", "the closing message after watching reads %r" % ended)
        check(browser.eval("!document.getElementById('play-this').hidden"),
              "no \"Play this game yourself\" after watching")
        check(browser.eval("localStorage.getItem('crawlway-runs') === null"),
              "watching a run kept it among the player's own")
        # Shared from the closing message without a touch screen: the clipboard.
        browser.call("Browser.grantPermissions", origin=url.rstrip("/"),
                     permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        browser.click("#ended .share")
        browser.wait("ended.querySelector('.said').textContent === 'The link is copied.'", 5,
                     "the closing message's \"Share this run\" did not copy the link")
        copied = browser.eval("navigator.clipboard.readText()")
        check(copied == url + "#run=" + text, "the clipboard holds %r" % copied[:80])
        desktop = desktop_says(game, data, text)
        check(desktop == said, "the desktop says %r of the same link, the page %r" % (desktop, said))
        print("fresh profile: %r, watched to the end, its link copied from the closing message;"
              " the desktop's --watch says the same" % said)

        # From where it started: the same field again, the game the player's.
        first = browser.eval("shownFrames[0]")
        browser.eval("window.beforeReload = true")
        browser.click("#play-this")
        browser.wait("!window.beforeReload && typeof play !== 'undefined' && !play.disabled", 60,
                     "no page loaded anew after \"Play this game yourself\"")
        label = browser.eval("play.textContent")
        check(label == "Play this game yourself", "after the reload the start button says %r" % label)
        check(browser.eval("location.hash") == "", "the run stayed in the address")
        browser.eval(FRAME_HASHES)
        browser.click("#play")
        browser.wait("document.body.classList.contains('playing') && shownFrames.length > 0", 15,
                     "\"Play this game yourself\" did not start a level")
        check(browser.eval("shownFrames[0]") == first,
              "the game played from the run's start does not show the run's first frame")
        print("\"Play this game yourself\": a level at once, its first frame the run's")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()


def jumps_and_speeds(url):
    """The seven-level run: level 3 reached by the viewer's jump (paused)
    is a frame that watching at x1 shows; at x16 every frame shown is one x1
    shows, and it ends on the same verdict."""
    browser = Browser()
    try:
        said = watch(browser, url + "#run=" + link_text(SEVEN_LEVELS))
        check(said == "Verified: level 8, score 1279", "the seven-level run: %r" % said)
        browser.click('[data-command="play-pause"]')
        browser.eval("document.getElementById('level-jump').selectedIndex = 3,"
                     " document.getElementById('level-jump').dispatchEvent(new Event('change'))")
        browser.wait("shownFrames.length > 5", 10, "no frames")
        shown = browser.eval("shownFrames.length")
        browser.wait("shownFrames.length > %d + 3" % shown, 10, "no frames after the jump")
        level3 = browser.eval("shownFrames[shownFrames.length - 1]")

        browser.click('[data-command="from-the-start"]')  # still paused
        browser.eval("shownFrames.length = 0")
        browser.click('[data-command="play-pause"]')  # play at x1
        browser.wait("shownFrames.indexOf(%d) >= 0" % level3, 150,
                     "watching at x1 never showed the frame the jump to level 3 showed")
        at1 = browser.eval("shownFrames.slice(0, shownFrames.indexOf(%d) + 1)" % level3)
        print("jump to level 3: the frame shown is frame %d of watching at x1" % (len(at1) - 1))

        browser.click('[data-command="from-the-start"]')
        browser.eval("shownFrames.length = 0")
        browser.click('[data-command="x16"]')
        browser.wait("shownFrames.length > %d" % (len(at1) // 16 + 2), 30, "no frames at x16")
        at16 = browser.eval("shownFrames.slice(0, %d)" % (len(at1) // 16))
        seen = set(at1)
        strangers = [i for i, h in enumerate(at16) if h not in seen]
        check(not strangers, "at x16, frames %s were never shown at x1" % strangers[:10])
        ended = watched_to_the_end(browser, 120, "x16")
        check(ended == said + ".", "after x16 the closing message reads %r" % ended)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("x16: the %d frames shown up to level 3 are all among x1's %d; it ends %r" %
              (len(at16), len(at1), ended))
    finally:
        browser.close()


def mangled_links(page):
    """The cases of tests/links/mangled.txt, their texts made with `page` as
    the page's address, as tests/RunTest.cpp makes them: (name, where, text,
    outcome)."""
    run = link_text("fuzz/corpus/run/quit-combination-1.txt")
    other = link_text("fuzz/corpus/run/touch-game-1.txt")
    escapes = {"n": "\n", "r": "\r", "t": "\t"}
    cases = []
    with open("tests/links/mangled.txt", encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, where, pattern, outcome = line.split("\t")
            text, marks = "", {}
            for piece in re.findall(r"\\.|\{[^}]*\}|[^\\{]+", pattern):
                if piece.startswith("\\"):
                    text += escapes.get(piece[1], piece[1])
                elif not piece.startswith("{"):
                    text += piece
                elif piece == "{page}":
                    text += page
                elif piece in ("{run}", "{other}"):
                    text += run if piece == "{run}" else other
                elif piece in ("{run|lower}", "{run|upper}"):
                    text += run.lower() if piece == "{run|lower}" else run.upper()
                elif piece.startswith("{run["):
                    a, b = piece[5:-2].split(":")
                    text += run[int(a) if a else None:int(b) if b else None]
                elif piece.startswith("{A*"):
                    text += "A" * int(piece[3:-1])
                elif piece in ("{here}", "{there}"):
                    marks[piece] = str(len(text) + 1)
                else:
                    raise AssertionError("%s: unknown %s" % (name, piece))
            for mark, at in marks.items():
                outcome = outcome.replace(mark, at)
            cases.append((name, where, text, outcome))
    return cases


def page_says(browser, address):
    """What the page makes of `address`: the sentence that refuses it on the
    start cover, or the verdict on the run it holds, once watched."""
    loaded(browser, address, None)
    aim = browser.eval("start.querySelector('.aim').textContent")
    refused = "This link's run cannot be watched. "
    if aim.startswith(refused):
        check(browser.eval("location.hash") == "", "a refused link stayed in the address")
        return aim[len(refused):]
    label = browser.eval("play.textContent")
    check(label == "Watch the run", "neither refused nor offered to watch: %r, %r" % (aim, label))
    browser.click("#play")
    browser.wait(HEARD, 20, "no verdict")
    return browser.eval("document.getElementById('verdict').textContent")


def mangled(url, game, data):
    """Each mangled link the page can be opened with comes to the outcome of
    the table, and the desktop's --watch says the same of it; a run read is
    in the address as the game gives it back, whatever was around it."""
    browser = Browser()
    try:
        run = link_text("fuzz/corpus/run/quit-combination-1.txt")
        tried = 0
        for name, where, text, outcome in mangled_links(url):
            if where != "both":
                continue
            said = page_says(browser, text)
            check(said == outcome, "%s: the page says %r, not %r" % (name, said, outcome))
            if outcome.startswith("Verified: "):
                address = browser.eval("location.href")
                check(address == url + "#run=" + run,
                      "%s: the address is %r, not the run's own link" % (name, address[:120]))
            desktop = desktop_says(game, data, text, whole=True)
            check(desktop == outcome, "%s: the desktop says %r, the page %r" % (name, desktop, said))
            print("%-60s page and desktop: %s" % (name, said if len(said) < 90 else said[:87] + "..."))
            tried += 1
        check(tried >= 20, "only %d cases tried in the page" % tried)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()


# The page's tasks that held its thread 50 ms or more, as [start, duration].
LONG_TASKS = """window.longTasks = [];
new PerformanceObserver(function (list) {
  list.getEntries().forEach(function (e) {
    longTasks.push([Math.round(e.startTime), Math.round(e.duration)]); });
}).observe({type: 'longtask', buffered: true});"""


def oversized(url):
    """Addresses of 2 and 10 MB: the page says on its cover that no run is
    that long, without reading the address. How long Chromium takes to open
    such an address, and the longest task after the cover is ready, are
    printed, not judged."""
    browser = Browser()
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=LONG_TASKS)
        for megabytes in (2, 10):
            address = url + "#run=" + "A" * (megabytes * 1000 * 1000)
            browser.call("Page.navigate", url="about:blank")
            browser.wait("location.href === 'about:blank'", 10, "no blank page")
            began = time.time()
            browser.call("Page.navigate", url=address)
            if browser.eval("location.href") == "about:blank":
                print("%d MB: Chromium does not open an address that long; the page never"
                      " sees it" % megabytes)
                continue
            browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "no start button")
            aim = browser.eval("start.querySelector('.aim').textContent")
            check(aim == "This link's run cannot be watched. The run is longer than the 200,000"
                  " characters a run may have.", "%d MB: the cover says %r" % (megabytes, aim))
            check(browser.eval("location.hash") == "", "%d MB: the address kept its run" % megabytes)
            ready = browser.eval("performance.getEntriesByName('ready')[0].startTime")
            after = browser.eval("Math.max.apply(null, [0].concat(longTasks.filter(function (t) {"
                                 " return t[0] + t[1] >= %f; }).map(function (t) { return t[1]; })))"
                                 % ready)
            print("%d MB: refused on the cover; the game ready %.1f s after the navigation began"
                  " (%.1f s by the test's clock), the longest task from then %d ms" %
                  (megabytes, ready / 1000, time.time() - began, after))
    finally:
        browser.close()


def leaving(url):
    """The viewer is left in the middle of a run by its control; the closing
    message offers a new game, which starts with no run in the address."""
    browser = Browser()
    try:
        said = watch(browser, url + "#run=" + link_text(SEVEN_LEVELS))
        browser.wait("shownFrames.length > 10", 10, "no frames while watching")
        browser.click('[data-command="leave"]')
        ended = watched_to_the_end(browser, 10, "left")
        check(ended == said + ".", "after leaving, the closing message reads %r" % ended)
        check(browser.eval("!document.getElementById('new-game').hidden"),
              "no \"Play a new game\" after watching")
        browser.eval("window.beforeReload = true")
        browser.click("#new-game")
        browser.wait("!window.beforeReload && typeof play !== 'undefined' && !play.disabled", 60,
                     "no page loaded anew after \"Play a new game\"")
        check(browser.eval("location.hash") == "" and browser.eval("play.textContent") == "Click to play",
              "\"Play a new game\" did not lead to a game of one's own")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("left while watching: %r; \"Play a new game\" then offers a game of one's own" % ended)
    finally:
        browser.close()


def boxes_in_view(browser, selectors):
    """Each control's box, and whether all lie in the viewport apart from the
    screen's."""
    return browser.eval("""(() => {
      const view = [innerWidth, innerHeight], screen = document.getElementById('screen')
          .getBoundingClientRect();
      return %s.map(s => { const r = document.querySelector(s).getBoundingClientRect();
        const inside = r.left >= 0 && r.top >= 0 && r.right <= view[0] + 0.5 && r.bottom <= view[1] + 0.5;
        const apart = r.right <= screen.left || r.left >= screen.right || r.bottom <= screen.top ||
                      r.top >= screen.bottom;
        return [s, inside && apart, [r.left, r.top, r.width, r.height].map(Math.round)]; }); })()"""
                        % list(selectors))


def touch_end_and_turn(url, data, game):
    """A touch player pauses a game and ends it with the control the pause
    offers: the game is kept as a run, which verifies. Then a run is watched
    on a phone turned meanwhile and left: the on-screen buttons come back laid
    out for the phone as it is held, none over the screen."""
    browser = Browser()
    try:
        page = TouchPage(browser, url, data, 390, 844, 3)
        page.start("phone")
        browser.wait("window.drawn > 2", 15, "no frame drawn after the start")
        page.tap_game(160, 105)
        check(playing(page.game()), "a tap on \"Start Game\" did not start a level")
        check(browser.eval("getComputedStyle(document.getElementById('end-game')).display") == "none",
              "\"End this game\" is offered during play")
        page.tap_control(8)  # Start: pause
        browser.wait("document.body.classList.contains('paused')", 10, "the pause was not told")
        box = browser.eval("(() => { const r = document.getElementById('end-game')"
                           ".getBoundingClientRect(); return [r.width, r.height]; })()")
        check(box[0] >= 44 and box[1] >= 44, "\"End this game\" is %s CSS pixels" % box)
        x, y = page.centre("#end-game")
        page.touch("touchStart", (x, y, 1))
        page.touch("touchEnd", (x, y, 1))
        browser.wait("!ended.hidden && !ended.querySelector('.share').hidden", 10,
                     "\"End this game\" did not end the game with a run to share")
        kept = browser.eval("JSON.parse(localStorage.getItem('crawlway-runs')).last")
        text = kept["text"].split("#run=", 1)[1]
        said = desktop_says(game, data, text)
        check(said == "Verified: level 1, score %d" % kept["score"],
              "the game ended by touch: the desktop says %r of its run" % said)
        print("touch: paused, \"End this game\" (%dx%d): its run kept and verified: %r" %
              (box[0], box[1], said))

        browser.call("Page.navigate", url="about:blank")
        browser.wait("location.href === 'about:blank'", 10, "no blank page")
        browser.call("Page.navigate", url=url + "#run=" + link_text(SEVEN_LEVELS))
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "no start button")
        x, y = page.centre("#play")
        page.touch("touchStart", (x, y, 1))
        page.touch("touchEnd", (x, y, 1))
        browser.wait(HEARD, 20, "no verdict")
        page.resize(844, 390)
        browser.wait("innerWidth === 844", 10, "the phone did not turn")
        # Laid out again on the resize event, which comes in a task of its own.
        browser.wait("new Promise(r => requestAnimationFrame(() => setTimeout(() => r(true))))",
                     5, "no frame after the turn")
        verdict = boxes_in_view(browser, ["#verdict"])
        check(verdict[0][1], "turned while watching, the verdict is off the screen: %s" % verdict)
        x, y = page.centre('[data-command="leave"]')
        page.touch("touchStart", (x, y, 1))
        page.touch("touchEnd", (x, y, 1))
        browser.wait("!ended.hidden", 10, "\"Stop watching\" did not leave the viewer")
        placed = boxes_in_view(browser, ["#pad", "#face", "#system"])
        check(all(p[1] for p in placed), "after watching on a turned phone: %s" % placed)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("phone turned while watching: the verdict in view, and after leaving the viewer"
              " the buttons laid out for landscape beside the screen: %s" % placed)
    finally:
        browser.close()


def runs_kept(url):
    """The best and the last run, as the page keeps them: listed with Watch
    and Share, forgotten on the player's word, and watched at once."""
    seven = link_text(SEVEN_LEVELS)
    keep = ("localStorage.setItem('crawlway-runs', JSON.stringify({best: {text: '%s', level: 8,"
            " score: 1279}, last: {text: '%s', level: 1, score: 16}}))" %
            (seven, link_text("fuzz/corpus/run/quit-combination-1.txt")))
    browser = Browser()
    try:
        loaded(browser, url, "Click to play")
        browser.eval(keep)
        loaded(browser, url, "Click to play")
        browser.click("#start .show-runs")
        listed = browser.eval("[...document.querySelectorAll('#runs-list span')]"
                              ".map(e => e.textContent)")
        check(listed == ["Best: level 8, score 1279", "Last: level 1, score 16"],
              "the runs kept are listed as %s" % listed)
        browser.click("#forget")
        check(browser.eval("localStorage.getItem('crawlway-runs') === null && "
                           "document.getElementById('runs-list').textContent === 'No runs kept.'"),
              "\"Forget them\" left the runs kept")
        browser.click("#runs-back")
        check(browser.eval("!start.hidden && start.querySelector('.show-runs').hidden"),
              "after the runs were forgotten, the cover still offers them")
        browser.eval(keep)
        loaded(browser, url, "Click to play")
        browser.click("#start .show-runs")
        browser.click("#runs-list button")
        browser.wait(HEARD, 20, "the best run kept was not watched")
        said = browser.eval("document.getElementById('verdict').textContent")
        check(said == "Verified: level 8, score 1279", "the best run kept: %r" % said)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("runs kept: listed, forgotten, and the best watched at once: %r" % said)
    finally:
        browser.close()


def test_runs(site, data, game):
    server = serve(site)
    url = "http://127.0.0.1:%d/" % server.server_port
    try:
        mangled(url, game, data)
        oversized(url)
        leaving(url)
        touch_end_and_turn(url, data, game)
        runs_kept(url)
        text, words = touch_game_shared(url, data)
        shared_link_watched(url, data, game, text, words)
        jumps_and_speeds(url)
    finally:
        server.shutdown()


# --- the benchmark of verification (measured and printed, never judged) -----

# From the game's start to its verdict, in the page: start-up, then the run
# replayed without drawing.
VERDICT_CLOCK = """(() => {
  const callMain = Module.callMain, heard = Module.onRunVerdict;
  Module.callMain = function (args) { window.startedAt = performance.now(); return callMain(args); };
  Module.onRunVerdict = function (verdict) {
    if (!window.verdictAt) window.verdictAt = performance.now();
    return heard(verdict);
  }; })()"""


def verification_speed(site, rounds=5):
    """Start-up and verification of runs of 1, 8 and 11 levels; what the
    longer ones take beyond the shortest is their verification."""
    runs = (("a touch game, level 1", "fuzz/corpus/run/touch-game-1.txt"),
            ("seven levels won", SEVEN_LEVELS),
            ("ten levels won", "fuzz/corpus/run/ten-levels-1.txt"))
    server = serve(site)
    url = "http://127.0.0.1:%d/" % server.server_port
    browser = Browser()
    try:
        medians = []
        for name, path in runs:
            times = []
            for _ in range(rounds):
                loaded(browser, url + "#run=" + link_text(path), "Watch the run")
                browser.eval(VERDICT_CLOCK)
                browser.click("#play")
                browser.wait("window.verdictAt", 30, "no verdict")
                times.append(browser.eval("verdictAt - startedAt"))
            times.sort()
            medians.append(times[len(times) // 2])
            print("verdict on %s (%d characters): start-up and verification %s ms, median %.1f" %
                  (name, len(link_text(path)), " ".join("%.1f" % t for t in times), medians[-1]))
        for (name, _), median in zip(runs[1:], medians[1:]):
            print("verification of %s beyond the touch game's: %.1f ms" % (name, median - medians[0]))
    finally:
        browser.close()
        server.shutdown()
