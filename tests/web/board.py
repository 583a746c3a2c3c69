"""The board with the page, as `make serve` runs them: a real crawlway-board
on a SQLite file in a temporary folder, behind scripts/serve.py. Today's
field is played by touch on a phone by a player who chose to post every
game: it is posted as it ends, before its link is offered, under a name full
of markup, and shown on today's board at the place the board gives it,
below an equal game of today's posted earlier, the name as text. A fresh
profile sees the entry's place but cannot watch it while the day's board is
open; once the board's clock (--today) has passed the day's grace day, it
watches the entry to the verdict the board gave and reports it, and
`crawlway-board review` lists the report. Then the board stops: the open
page says it is unavailable, and a page loaded anew keeps its Board button,
which says the board is unavailable; the site as built, on a static host,
shows none of the board's controls and logs nothing to the console."""
import datetime
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.request

from driver import Browser, Failure, check
from screen import describe, menu_shown
from touchpage import FAST, TouchPage

# Printable, 15 characters, and markup if it were ever taken as such.
NAME = "<i>Tap</i> & co"
SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "serve.py")


def board_controls(browser):
    return browser.eval("[...document.querySelectorAll('#start .show-board, #daily')]"
                        ".map(b => !b.hidden)")


def day_run_by_the_desktop(game, data):
    """A game of today's field from `crawlway --daily`, ended at once by a
    terminate signal once the game catches one: a run of level 1, score 0."""
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        path = f.name
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([os.path.abspath(game), "--daily", "--record", path], cwd=data,
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    while True:
        with open("/proc/%d/status" % process.pid) as status:
            caught = [line for line in status if line.startswith("SigCgt:")][0]
        if int(caught.split()[1], 16) & (1 << (signal.SIGTERM - 1)):
            break
        check(process.poll() is None and time.time() < deadline,
              "crawlway --daily caught no terminate signal")
        time.sleep(0.05)
    process.terminate()
    check(process.wait(30) == 0, "crawlway --daily did not end on a terminate signal")
    with open(path) as f:
        text = f.read().strip()
    os.unlink(path)
    return text


def ask(url, path, body=None):
    request = urllib.request.Request(url + path, data=json.dumps(body).encode() if body else None,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.load(answer)


def posted_by_touch(url, data):
    """Today's field on a phone, by touch alone, lost, by a player who chose
    to post every game: posted as it ends, before its link is offered.
    Returns the notice's words, what the page showed of today's board and
    the player's secret."""
    browser = Browser()
    try:
        page = TouchPage(browser, url, data, 390, 844, 3)
        browser.wait("!document.querySelector('#start .show-board').hidden", 20,
                     "the board's controls did not show with a board answering")
        # Chosen before, in the name's dialog: the name, and every game posted.
        browser.eval("localStorage.setItem('crawlway-name', %s);"
                     "localStorage.setItem('crawlway-post-always', '1')" % json.dumps(NAME))
        # The order of the post's answer and of the Share button showing.
        browser.eval("""(() => { window.order = []; const f = window.fetch;
            window.fetch = function (input) { const p = f.apply(this, arguments);
              if (String(input).indexOf('api/runs') >= 0) p.then(() => order.push('posted'));
              return p; };
            const look = () => { const b = document.querySelector('#shared .share');
              if (b && b.offsetParent !== null && !order.includes('share shown')) order.push('share shown');
              requestAnimationFrame(look); };
            look(); })()""")
        page.start("phone", "#daily", "Today's field")
        # --daily starts the game at once: no menu before the level.
        browser.wait("document.body.classList.contains('playing')", 15,
                     "\"Today's field\" did not start a level")
        for cell in ((7, 3), (6, 3), (7, 2)):
            page.tap_game(cell[0] * 36 + 18, cell[1] * 36 + 18)
        x, y = page.press(FAST)
        browser.wait("order.includes('share shown')", 90, "no \"Share this run\" after the game was lost")
        page.touch("touchEnd", (x, y, 1))
        order = browser.eval("order")
        check(order == ["posted", "share shown"], "the post and the link's offer came as %s" % order)
        words = browser.eval("[document.getElementById('shared-text').textContent,"
                             " document.getElementById('shared-said').textContent]")
        check(words[0].startswith("Level ") and words[1].endswith("Posted before its link is offered."),
              "the notice says %r" % words)
        deadline = time.time() + 10
        while not menu_shown(page.game()):
            check(time.time() < deadline, "no menu after the game was lost: %s" %
                  describe(page.game()))
            time.sleep(0.2)
        browser.eval("document.querySelector('#ended .show-board').click()")
        browser.wait("document.getElementById('board').open && "
                     "!!document.querySelector('#board-list li.you')", 30,
                     "today's board shows no entry of the player's")
        rows = browser.eval("[...document.querySelectorAll('#board-list li')].map(li =>"
                            " [li.querySelector('.place').textContent, li.querySelector('.name')"
                            ".textContent, li.classList.contains('you')])")
        check(browser.eval("document.querySelector('#board-list i, #board-list b') === null"),
              "a name was taken as markup")
        secret = browser.eval("localStorage.getItem('crawlway-player')")
        check(secret and len(secret) >= 16, "no player's secret kept: %r" % secret)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        return words, rows, secret
    finally:
        browser.close()


def seen_not_watched(url, closes):
    """A fresh profile: the board from the start cover, Today, the entry at
    its place; its Watch says when the day's board closes."""
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled && "
                     "!document.querySelector('#start .show-board').hidden", 60,
                     "no board's button on the start cover")
        browser.click("#start .show-board")
        browser.wait("document.querySelectorAll('#board-list li').length > 0", 20,
                     "today's board shows no entry")
        rows = browser.eval("[...document.querySelectorAll('#board-list li')].map(li =>"
                            " [li.querySelector('.place').textContent, li.querySelector('.name').textContent])")
        index = [name for _, name in rows].index(NAME) if NAME in [n for _, n in rows] else -1
        check(index >= 0, "the posted entry is not on today's board in a fresh profile: %s" % rows)
        browser.click("#board-list li:nth-child(%d) button" % (index + 1))
        expected = "This game can be watched once its day's board closes, on %s." % closes
        browser.wait("document.querySelector('#board .said').textContent === %s" % json.dumps(expected), 20,
                     "watching today's entry from a fresh profile did not say when: %r" %
                     browser.eval("document.querySelector('#board .said').textContent"))
        check(not browser.eval("document.body.classList.contains('watching')"), "today's entry was watched")
        print("fresh profile: the entry at place %s of today's board; Watch says %r" % (rows[index][0], expected))
        return rows[index][0]
    finally:
        browser.close()


def watched_and_reported(url, expected):
    """A fresh profile once the day's board has closed: the entry watched
    from the all-time board to the verdict the board gave, then reported."""
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled && "
                     "!document.querySelector('#start .show-board').hidden", 60,
                     "no board's button on the start cover")
        browser.click("#start .show-board")
        browser.click("#board [data-board=all]")
        browser.wait("[...document.querySelectorAll('#board-list li .name')].some(n => n.textContent === %s)"
                     % json.dumps(NAME), 20, "the entry is not on the all-time board")
        index = browser.eval("[...document.querySelectorAll('#board-list li .name')]"
                             ".findIndex(n => n.textContent === %s)" % json.dumps(NAME))
        browser.click("#board-list li:nth-child(%d) button" % (index + 1))
        browser.wait("document.getElementById('verdict').classList.contains('heard')", 30,
                     "the entry watched from the board gave no verdict")
        said = browser.eval("document.getElementById('verdict').textContent")
        check(said == expected, "the entry watched from the board: %r, the board said %r" %
              (said, expected))
        check(browser.eval("document.body.classList.contains('watching') && location.hash"
                           ".indexOf('#run=') === 0"), "the entry is not watched as a link's run")
        check(browser.eval("getComputedStyle(document.getElementById('report')).display !== 'none'"),
              "no \"Report this game\" while the entry is watched")
        browser.eval("document.getElementById('report-entry').click()")
        browser.wait("document.getElementById('report-text').textContent.startsWith('Reported')", 20,
                     "the report was not taken: %r" %
                     browser.eval("document.getElementById('report-text').textContent"))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("the day closed: the entry watched from the all-time board: %r, and reported" % said)
    finally:
        browser.close()


def static_host(site):
    """The site as built on a plain static host: no board behind it."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                              **{".wasm": "application/wasm"})

        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def board_gone(url, stop, site):
    """The board stops under an open page, which is loaded anew; then the
    site as built is loaded from a static host."""
    browser = Browser()
    host = static_host(site)
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled && "
                     "!document.querySelector('#start .show-board').hidden", 60,
                     "no board's button on the start cover")
        stop()
        browser.click("#start .show-board")
        browser.wait("document.querySelector('#board .said').textContent !== 'Loading…'", 30,
                     "no answer from a board that stopped")
        said = browser.eval("document.querySelector('#board .said').textContent")
        check(said == "The board is unavailable.", "with the board stopped, the page says %r" % said)
        browser.click("#board-back")
        browser.call("Page.reload")
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "no page after reload")
        browser.wait("document.documentElement.dataset.board === 'unavailable'", 30,
                     "the page did not find the board unavailable")
        shown = board_controls(browser)
        check(shown == [True, True], "with its board down the start cover shows %s of"
              " [Today's field, Board]" % shown)
        browser.click("#start .show-board")
        browser.wait("document.querySelector('#board .said').textContent !== 'Loading…'", 30,
                     "no word from the Board button of a page loaded with its board down")
        again = browser.eval("document.querySelector('#board .said').textContent")
        check(again == "The board is unavailable.", "loaded anew, the board's view says %r" % again)
        exceptions = [p for p in browser.problems if p.startswith("exception")]
        check(not exceptions, "exceptions: %s" % exceptions)
        browser.click("#board-back")
        browser.problems.clear()
        browser.call("Page.navigate", url="http://127.0.0.1:%d/" % host.server_port)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "no page on a static host")
        browser.wait("document.documentElement.dataset.board === 'absent'", 30,
                     "the page on a static host did not settle on no board")
        shown = board_controls(browser)
        check(shown == [True, False], "on a static host the start cover shows %s of"
              " [Today's field, Board]" % shown)
        check(not browser.problems, "on a static host the console reported:\n  " +
              "\n  ".join(browser.problems))
        print("board stopped: the open page says %r; loaded anew, its Board button says so too;"
              " the site as built on a static host keeps Today's field, shows no board's button"
              " and its console quiet" % said)
    finally:
        browser.close()
        host.shutdown()
        host.server_close()


def test_board(site, data, board, game):
    state = tempfile.mkdtemp(prefix="crawlway-board-")
    errors = tempfile.TemporaryFile("w+")
    server = subprocess.Popen([SERVE, "--board-may-stop", site, board, data, state, "0"],
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    later = None
    try:
        line = server.stdout.readline()
        check(line.startswith("Crawlway: http://"), "serve.py said %r" % line)
        url = line.split()[1]
        board_pid = int(line.split("process ")[1].split(",")[0])
        board_port = int(line.split("its board: http://127.0.0.1:")[1].split("/")[0])
        early = ask(url, "api/runs", {"run": day_run_by_the_desktop(game, data), "name": "Early",
                                      "player": "an-earlier-player-of-today"})
        check(early["verified"] and early["places"]["day"] == 1,
              "the desktop's game of today: %s" % early)
        print("posted first: the desktop's game of today, %s, place %d today" %
              (early["sentence"], early["places"]["day"]))

        words, rows, secret = posted_by_touch(url, data)
        today = urllib.request.Request(url + "api/boards/today?top=100",
                                       headers={"X-Crawlway-Player": secret})
        with urllib.request.urlopen(today, timeout=60) as answer:
            board_today = json.load(answer)
        you = board_today["you"]
        check(you and you["name"] == NAME, "the board's own answer names %s" % you)
        level, score = words[0].split(".")[0].split(", ")
        check((you["level"], you["score"]) == (int(level.split()[1]), int(score.split()[1])),
              "the board holds level %d, score %d; the game ended %r" %
              (you["level"], you["score"], words))
        expected_rows = [["%d." % e["place"], e["name"], e["entry"] == you["entry"]]
                         for e in board_today["entries"]]
        check(rows == expected_rows, "the page shows %s, the board %s" % (rows, expected_rows))
        check("Place %d on today's board" % you["place"] in words[1],
              "the page says %r of place %d" % (words, you["place"]))
        check(you["place"] == (1 if you["score"] > 0 else 2),
              "a game of score %d placed %d after an earlier one of score 0" %
              (you["score"], you["place"]))
        print("phone: today's field by touch, posted as it ended as %r: %r, highlighted in %s" %
              (NAME, words, rows))

        day = board_today["day"]
        closes = (datetime.date.fromisoformat(day) + datetime.timedelta(days=2)).isoformat()
        place = seen_not_watched(url, closes)
        check(place == "%d." % you["place"], "a fresh profile sees place %s, the board gives %d" %
              (place, you["place"]))

        # The board's clock moved past the day's grace day: the same state,
        # the same port, behind the same page.
        os.kill(board_pid, signal.SIGKILL)
        later = subprocess.Popen([os.path.abspath(board), "--listen", "127.0.0.1:%d" % board_port,
                                  "--state-dir", state, "--data", os.path.abspath(data), "--today", closes],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        for said in later.stderr:
            if "listening on" in said:
                break
        threading.Thread(target=later.stderr.read, daemon=True).start()
        watched_and_reported(url, "Verified: level %d, score %d" % (you["level"], you["score"]))
        review = subprocess.run([os.path.abspath(board), "--state-dir", state, "review"],
                                capture_output=True, text=True, check=True).stdout
        check("%s  %s  level %d, score %d, %s, reported once" % (you["entry"], NAME, you["level"],
                                                                    you["score"], day) in review,
              "crawlway-board review says:\n" + review)
        print("crawlway-board review lists the report: %r" % review.splitlines()[0])

        def stop():
            later.kill()
        board_gone(url, stop, site)
    finally:
        if later:
            later.kill()
            later.wait(30)
        server.terminate()
        server.wait(30)
        errors.close()
        shutil.rmtree(state, ignore_errors=True)
