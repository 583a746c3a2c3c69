"""After a game, with a board that was down when the page loaded: a real
crawlway-board behind scripts/serve.py, stopped before the page loads and
started again on the same port and state while the page stays open.

Today's field is played on a keyboard and lost. Its notice comes first: the
confirm key that would start the menu's next game acts on the notice
instead, and a tap on the game's screen reaches nothing. The menu's second
entry, on this page with a board, reads "View Highscore" and opens the
board, which is back by then. "Start Game" lays a field unlike today's, and
that game is quit. From "Your runs" on the closing screen the game of today
is posted (its name counted as it is typed, a name too long not posted, not
cut) and stands on today's board; the other game, watched from there as the
player's own and posted from the viewer's closing screen, is told which
entry stays. Last, today's field is started again from a lost game's
notice, in the same page: the same first field."""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from driver import Browser, Failure, check
from screen import START_ENTRY, canvas_picture, count, menu_shown_any, playing, red

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "serve.py")
NAME = "Afterwards"
TOO_LONG = "A name of twenty-one"  # 20 characters, four too many
TILE = 36
CURSOR_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "gfx",
                        "Cursor.h")


def health(url):
    try:
        with urllib.request.urlopen(url + "api/health", timeout=30) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def wait_for(test, seconds, what):
    deadline = time.time() + seconds
    while not test():
        check(time.time() < deadline, what)
        time.sleep(0.1)


def field_cells(picture):
    """Each of the 48 cells of the field, as its pixels."""
    return [picture.crop((c * TILE, r * TILE, (c + 1) * TILE, (r + 1) * TILE)).tobytes()
            for r in range(6) for c in range(8)]


def first_field(browser):
    """The field as a level begins, read from the game's own canvas once it
    shows play."""
    wait_for(lambda: playing(canvas_picture(browser)), 15, "no level shown after its start")
    return field_cells(canvas_picture(browser))


def lose(browser):
    """Fast-forward until the unsteered beetle runs into a dead end; the
    notice's words."""
    deadline = time.time() + 120
    while browser.eval("document.getElementById('shared').hidden"):
        check(time.time() < deadline, "the game of today's field did not end")
        browser.key("c")
        time.sleep(0.3)
    return browser.eval("document.getElementById('shared-text').textContent")


def menu_entry_width(picture):
    """How far right the menu's second entry is written, in game pixels."""
    ink = [x for y in range(120, 136) for x in range(320)
           if max(picture.getpixel((x, y))) < 128 or red(picture.getpixel((x, y)))]
    return max(ink) if ink else 0


def check_console(browser):
    # The board's own address answers 503 while it is down, which Chromium logs.
    problems = [p for p in browser.problems
                if not re.search(r"status of 503 \(Service Unavailable\)", p)]
    check(not problems, "the console reported:\n  " + "\n  ".join(problems))


def played(url, restart):
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "the page did not load")
        browser.wait("document.documentElement.dataset.board === 'unavailable'", 30,
                     "the page did not find its board unavailable")
        check(browser.eval("!document.querySelector('#start .show-board').hidden"),
              "with its board down the page offers no Board button to say why")

        browser.click("#daily")
        today = first_field(browser)
        words = lose(browser)
        check(re.fullmatch(r"Level \d+, score \d+\.", words), "the notice says %r" % words)
        level, score = (int(n) for n in re.findall(r"\d+", words))
        browser.wait("!document.body.classList.contains('playing')", 10, "no menu after the game")
        browser.wait("document.activeElement === document.querySelector('#shared .share')", 10,
                     "the notice's first choice did not take the keyboard")
        check(browser.eval("!document.querySelector('#shared .post').hidden"),
              "no Post for the game while the board was down")
        check(menu_shown_any(canvas_picture(browser)), "no menu behind the notice")

        # A tap on "Start Game" and the confirm key: neither reaches the menu.
        box = browser.eval("(() => { const r = canvas.getBoundingClientRect();"
                           " return [r.x, r.y, r.width / 320]; })()")
        start_x = box[0] + (START_ENTRY[0] + START_ENTRY[2]) / 2 * box[2]
        start_y = box[1] + (START_ENTRY[1] + START_ENTRY[3]) / 2 * box[2]
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", type=kind, x=start_x, y=start_y,
                         button="left", clickCount=1)
        browser.key("Enter")
        browser.wait("document.getElementById('shared-said').textContent !== ''", 10,
                     "Enter did not act on the notice's first choice (Share)")
        check(browser.frames_shown(3, 5) >= 0 and menu_shown_any(canvas_picture(browser)),
              "a tap or the confirm key reached the menu while the notice waited")
        check(browser.eval("document.getElementById('shared-text').textContent") == words,
              "the game's result left the notice")
        print("today's field, lost: %r; the notice took Enter (%r) and the menu neither it nor"
              " a tap" % (words, browser.eval("document.getElementById('shared-said')"
                                                 ".textContent")))

        restart()
        # Seen: the menu takes the keys again. Its second entry is the board's.
        browser.eval("canvas.focus()")
        check(menu_entry_width(canvas_picture(browser)) < 220,
              "the menu's second entry still reads \"View Highscore (coming soon)\"")
        browser.key("ArrowDown")
        browser.key("Enter")
        browser.wait("document.getElementById('board').open", 10,
                     "\"View Highscore\" did not open the board")
        browser.wait("document.querySelector('#board .said').textContent !== 'Loading…'", 30,
                     "the board did not answer")
        said = browser.eval("document.querySelector('#board .said').textContent")
        check(said == "No game of today's field yet.", "the board, back, says %r" % said)
        browser.click("#board-back")
        browser.wait("document.activeElement === canvas", 5, "the game lost the keyboard")
        print("\"View Highscore\" opened the board, back after being down: %r" % said)

        browser.key("ArrowUp")
        browser.key("Enter")
        other = first_field(browser)
        alike = sum(1 for a, b in zip(today, other) if a == b)
        check(alike < 24, "\"Start Game\" after today's field laid a field with %d of 48 cells"
              " as today's" % alike)
        print("\"Start Game\" after today's field: %d of 48 cells as today's" % alike)
        browser.chord("q", "w", "Enter")
        browser.wait("!ended.hidden", 15, "the quit combination did not end the game")

        # The closing screen's "Your runs": today's game is the best, and posted.
        browser.click("#ended .show-runs")
        rows = browser.eval("[...document.querySelectorAll('#runs-list span')]"
                            ".map(e => e.textContent)")
        check(len(rows) == 2 and rows[0].startswith("Best: your game of ") and
              rows[0].endswith("level %d, score %d" % (level, score)) and
              rows[1].endswith("level 1, score 0"), "Your runs lists %s" % rows)
        posts = "[...document.querySelectorAll('#runs-list button')].filter(b =>" \
                " b.textContent === 'Post' && !b.hidden).length"
        check(browser.eval(posts) == 2, "Your runs offers %d Post buttons" % browser.eval(posts))
        browser.click("#runs-list button:nth-of-type(3)")
        browser.wait("document.getElementById('board-name').open", 10, "no name asked for")
        browser.eval("document.querySelector('#board-name input').focus()")
        browser.call("Input.insertText", text=TOO_LONG)
        counted = browser.eval("document.getElementById('name-count').textContent")
        check(counted == "20 of 16 characters: too long", "the name's count reads %r" % counted)
        check(browser.eval("document.querySelector('#board-name input').value") == TOO_LONG,
              "the name was cut as it was typed")
        check(browser.eval("document.querySelector('#board-name button[type=submit]').disabled"),
              "a name too long can be posted")
        browser.eval("document.querySelector('#board-name input').select()")
        browser.call("Input.insertText", text=NAME)
        browser.click("#board-name button[type=submit]")
        browser.wait("!!document.querySelector('#board-list li.you')", 30,
                     "the game of today posted from Your runs is not on the board: %s" %
                     browser.eval("document.querySelector('#runs .said').textContent"))
        told = browser.eval("document.querySelector('#runs .said').textContent")
        check(told.startswith("Place 1 on today's board"), "posted, the page says %r" % told)
        check(browser.eval(posts) == 1, "the posted run is still offered for posting")
        browser.click("#board-back")
        print("posted from Your runs after another game, the board back: %r" % told)

        # The other game, watched from Your runs: the player's own, named so,
        # and posted from the viewer's closing screen; which entry stays is said.
        browser.click("#runs-list button:nth-of-type(4)")
        browser.wait("typeof play !== 'undefined' && !play.disabled && "
                     "play.textContent === 'Watch the run'", 60, "the last game was not offered to watch")
        aim = browser.eval("start.querySelector('.aim').textContent")
        check(aim.startswith("Your game of "), "the player's own run is introduced as %r" % aim)
        browser.click("#play")
        browser.wait("document.getElementById('verdict').classList.contains('heard')", 30,
                     "no verdict on the last game")
        whose = browser.eval("document.getElementById('whose').textContent")
        check(whose == aim.split(",")[0] + ".", "while watched, the run is %r" % whose)
        browser.click('[data-command="to-the-end"]')
        browser.wait("!ended.hidden", 30, "the watched game did not end")
        browser.wait("!document.querySelector('#ended .post').hidden", 30,
                     "the viewer's closing screen offers no Post for the player's own game")
        browser.click("#ended .post")
        # A game no better than the entry is not stored: no board opens for it,
        # and the page says which entry stays.
        browser.wait("!['', 'Posting…'].includes(document.querySelector('#ended .said').textContent)",
                     30, "the second post was never answered")
        second = browser.eval("document.querySelector('#ended .said').textContent")
        if score > 0:
            check(second == "Your entry stays at place 1 of all time: level %d, score %d. This"
                  " game scored 0." % (level, score), "a worse game posted: %r" % second)
        else:
            check(second.startswith("Your entry stays") or second.startswith("Place "),
                  "an equal game posted: %r" % second)
        print("the other game: %r, watched, posted from the closing screen: %r" % (whose, second))
        check_console(browser)
    finally:
        browser.close()


def today_again(url):
    """Today's field lost, then again from its notice: the same field, in
    the same page, not loaded anew."""
    browser = Browser()
    try:
        browser.call("Page.navigate", url=url)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "the page did not load")
        browser.click("#daily")
        today = first_field(browser)
        browser.eval("window.samePage = true")
        lose(browser)
        browser.wait("'ready' in document.getElementById('shared').dataset", 10,
                     "the notice never took clicks")
        browser.click("#shared .daily")
        browser.wait("document.body.classList.contains('playing')", 10,
                     "\"Today's field\" on the notice started no game")
        again = first_field(browser)
        check(browser.eval("window.samePage === true"), "the page was loaded anew")
        # The cursor's cell aside: its frame moves on with time.
        with open(CURSOR_H) as f:
            col, row = (int(n) for n in re.search(
                r"CursorStartCol = (\d+), CursorStartRow = (\d+)", f.read()).groups())
        cursor = row * 8 + col
        alike = sum(1 for i, (a, b) in enumerate(zip(today, again)) if a == b or i == cursor)
        check(alike == 48, "\"Today's field\" again laid another field (%d of 48 cells as"
              " before)" % alike)
        check_console(browser)
        print("\"Today's field\" from the notice after a game of it: the same field, the same page")
    finally:
        browser.close()


def test_afterwards(site, data, board):
    state = tempfile.mkdtemp(prefix="crawlway-board-")
    server = subprocess.Popen([SERVE, "--board-may-stop", site, board, data, state, "0"],
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    again = None
    try:
        line = server.stdout.readline()
        check(line.startswith("Crawlway: http://"), "serve.py said %r" % line)
        url = line.split()[1]
        board_address = re.search(r"its board: http://(127\.0\.0\.1:\d+)/", line).group(1)
        os.kill(int(line.split("process ")[1].split(",")[0]), signal.SIGKILL)
        wait_for(lambda: health(url) == 503, 30, "the board did not go down")

        def restart():
            nonlocal again
            again = subprocess.Popen([os.path.abspath(board), "--listen", board_address,
                                      "--state-dir", os.path.abspath(state),
                                      "--data", os.path.abspath(data)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: health(url) == 200, 60, "the board did not come back")

        played(url, restart)
        today_again(url)
    finally:
        if again:
            again.terminate()
            again.wait(30)
        server.terminate()
        server.wait(30)
        shutil.rmtree(state, ignore_errors=True)
