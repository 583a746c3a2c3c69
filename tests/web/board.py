"""The board with the page, as `make serve` runs them: a real crawlway-board
on a SQLite file in a temporary folder, behind scripts/serve.py. Today's
field is played by touch on a phone, lost, posted under a name full of
markup, and shown on today's board at the place the board gives it, below an
equal game of today's posted earlier, the name as text; in a fresh profile
that entry is watched from the board to the verdict the board gave. Then the
board stops: serve.py says so and ends, the open page says the board is
unavailable, and the site as built, on a static host, shows none of the
board's controls and logs nothing to the console."""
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
    """Today's field on a phone, by touch alone, lost, posted; returns the
    notice's words and the place the page showed."""
    browser = Browser()
    try:
        page = TouchPage(browser, url, data, 390, 844, 3)
        browser.wait("!document.querySelector('#start .show-board').hidden", 20,
                     "the board's controls did not show with a board answering")
        page.start("phone", "#daily", "Today's field")
        # --daily starts the game at once: no menu before the level.
        browser.wait("document.body.classList.contains('playing')", 15,
                     "\"Today's field\" did not start a level")
        for cell in ((7, 3), (6, 3), (7, 2)):
            page.tap_game(cell[0] * 36 + 18, cell[1] * 36 + 18)
        x, y = page.press(FAST)
        browser.wait("!document.querySelector('#shared .post').hidden", 90,
                     "no \"Post to the board\" after the game was lost")
        page.touch("touchEnd", (x, y, 1))
        words = browser.eval("document.getElementById('shared-text').textContent")
        deadline = time.time() + 10
        while not menu_shown(page.game()):
            check(time.time() < deadline, "no menu after the game was lost: %s" %
                  describe(page.game()))
            time.sleep(0.2)

        page.tap(*page.centre("#shared .post"))
        browser.wait("document.getElementById('board-name').open", 5, "no name asked for")
        browser.eval("document.querySelector('#board-name input').focus()")
        browser.call("Input.insertText", text=NAME)
        check(browser.eval("document.querySelector('#board-name input').value") == NAME,
              "the name field holds %r" %
              browser.eval("document.querySelector('#board-name input').value"))
        page.tap(*page.centre("#board-name button[type=submit]"))
        try:
            browser.wait("document.getElementById('board').open && "
                         "!!document.querySelector('#board-list li.you')", 30, "")
        except Failure:
            raise Failure("the board was not shown with the player's entry after posting; the"
                          " page says %r" % browser.eval(
                              "[document.getElementById('shared-text').textContent,"
                              " document.querySelector('#board .said').textContent,"
                              " document.getElementById('board-list').innerHTML,"
                              " fetch('api/boards/today', {headers: {'X-Crawlway-Player':"
                              " localStorage.getItem('crawlway-player')}}).then(r => r.text())]"))
        said = browser.eval("document.querySelector('#board .said').textContent")
        rows = browser.eval("[...document.querySelectorAll('#board-list li')].map(li =>"
                            " [li.querySelector('.place').textContent, li.querySelector('.name')"
                            ".textContent, li.classList.contains('you')])")
        check(browser.eval("document.querySelector('#board-list i, #board-list b') === null"),
              "a name was taken as markup")
        check(browser.eval("localStorage.getItem('crawlway-name')") == NAME,
              "the name was not remembered")
        secret = browser.eval("localStorage.getItem('crawlway-player')")
        check(secret and len(secret) >= 16, "no player's secret kept: %r" % secret)
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        return words, said, rows, secret
    finally:
        browser.close()


def watched_from_the_board(url, expected):
    """A fresh profile: the board from the start cover, Today, the entry's
    Watch; the game's verdict."""
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled && "
                     "!document.querySelector('#start .show-board').hidden", 60,
                     "no board's button on the start cover")
        browser.click("#start .show-board")
        browser.wait("document.querySelectorAll('#board-list li').length > 0", 20,
                     "today's board shows no entry")
        check(browser.eval("document.querySelector('#board-list li.you') === null"),
              "a fresh profile has an entry of its own")
        index = browser.eval("[...document.querySelectorAll('#board-list li .name')]"
                             ".findIndex(n => n.textContent === %s)" % json.dumps(NAME))
        check(index >= 0, "the posted entry is not on today's board in a fresh profile")
        browser.click("#board-list li:nth-child(%d) button" % (index + 1))
        browser.wait("document.getElementById('verdict').classList.contains('heard')", 30,
                     "the entry watched from the board gave no verdict")
        said = browser.eval("document.getElementById('verdict').textContent")
        check(said == expected, "the entry watched from the board: %r, the board said %r" %
              (said, expected))
        check(browser.eval("document.body.classList.contains('watching') && location.hash"
                           ".indexOf('#run=') === 0"), "the entry is not watched as a link's run")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("fresh profile: the entry watched from today's board: %r" % said)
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
    """The board stops under an open page, which ends make serve; then the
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
        print("board stopped: the open page says %r; the site as built on a static host keeps"
              " Today's field, shows no board's button and its console quiet" % said)
    finally:
        browser.close()
        host.shutdown()
        host.server_close()


def test_board(site, data, board, game):
    state = tempfile.mkdtemp(prefix="crawlway-board-")
    errors = tempfile.TemporaryFile("w+")
    server = subprocess.Popen([SERVE, site, board, data, state, "0"], stdout=subprocess.PIPE,
                              stderr=errors, text=True)
    try:
        line = server.stdout.readline()
        check(line.startswith("Crawlway: http://"), "serve.py said %r" % line)
        url = line.split()[1]
        board_pid = int(line.split("process ")[1].split(",")[0])
        early = ask(url, "api/runs", {"run": day_run_by_the_desktop(game, data), "name": "Early",
                                      "player": "an-earlier-player-of-today"})
        check(early["verified"] and early["places"]["day"] == 1,
              "the desktop's game of today: %s" % early)
        print("posted first: the desktop's game of today, %s, place %d today" %
              (early["sentence"], early["places"]["day"]))

        words, said, rows, secret = posted_by_touch(url, data)
        today = urllib.request.Request(url + "api/boards/today?top=100",
                                       headers={"X-Crawlway-Player": secret})
        with urllib.request.urlopen(today, timeout=60) as answer:
            board_today = json.load(answer)
        you = board_today["you"]
        check(you and you["name"] == NAME, "the board's own answer names %s" % you)
        level, score = words.rstrip(".").split(", ")
        check((you["level"], you["score"]) == (int(level.split()[1]), int(score.split()[1])),
              "the board holds level %d, score %d; the game ended %r" %
              (you["level"], you["score"], words))
        expected_rows = [["%d." % e["place"], e["name"], e["entry"] == you["entry"]]
                         for e in board_today["entries"]]
        check(rows == expected_rows, "the page shows %s, the board %s" % (rows, expected_rows))
        check(said.startswith("Place %d on today's board" % you["place"]),
              "the page says %r of place %d" % (said, you["place"]))
        check(you["place"] == (1 if you["score"] > 0 else 2),
              "a game of score %d placed %d after an earlier one of score 0" %
              (you["score"], you["place"]))
        print("phone: today's field by touch, %s; posted as %r: %r, highlighted in %s" %
              (words, NAME, said, rows))

        watched_from_the_board(url, "Verified: level %d, score %d" % (you["level"], you["score"]))

        def stop():
            # make serve says so, and ends with its board.
            os.kill(board_pid, signal.SIGKILL)
            status = server.wait(60)
            errors.seek(0)
            last = errors.read().strip().splitlines()[-1:]
            check(status == 1 and last and "ended with signal 9" in last[0],
                  "with its board killed, serve.py ended with status %d, saying %s" % (status, last))
        board_gone(url, stop, site)
    finally:
        server.terminate()
        server.wait(30)
        errors.close()
        shutil.rmtree(state, ignore_errors=True)
