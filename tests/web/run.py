#!/usr/bin/python3
"""The browser version in a real headless Chromium, driven over the DevTools
protocol (python3-websocket) and judged from screenshots (python3-pil).

  run.py scripts SITE             the page's scripts: nothing declared at the
                                  top level, nothing used but the browser's
                                  names and what index.html shares, and no
                                  run's marker written by the page
  run.py game SITE DATA [SHOTS]   the page and the game: menu, Exit, play at a
                                  whole scale, cursor, turning, pause, the
                                  status line's font, Escape; screenshots to SHOTS
  run.py touch SITE DATA          touch play on a phone and a tablet: layout,
                                  taps on the menu and the field, each on-screen
                                  control, two fingers, releases on touchcancel
                                  and sliding off, pause on a hidden page
  run.py phones SITE DATA         phones upright and turned: every control at
                                  least 44 x 44 CSS pixels and named in words;
                                  Exit by taps of 80 and 300 ms shows the
                                  closing message; a held direction repeats
  run.py runs SITE DATA GAME     runs as links: a touch game shared, its link
                                  verified and watched to the end in a fresh
                                  profile with the verdict the desktop's GAME
                                  --watch gives; a seven-level run's jump to
                                  level 3 and x16 show only what x1 shows;
                                  tests/links/mangled.txt's links each come
                                  to the outcome GAME comes to; oversized
                                  addresses; leaving the viewer; a touch
                                  game ended from the pause
                                  damaged links each give their sentence
  run.py board SITE DATA BOARD GAME
                                  a real board (BOARD, on SQLite in a temporary
                                  folder) behind scripts/serve.py: today's field
                                  by touch is posted and shown at its place on
                                  today's board; in a fresh profile it is
                                  watched from the board; a board that stops is
                                  said unavailable, then its controls are gone
  run.py afterwards SITE DATA BOARD
                                  a game's end with a board down at the page's
                                  load and back later: the notice before the
                                  menu, "View Highscore" opening the board,
                                  "Start Game" after today's field laying
                                  another field, a game posted from Your runs
                                  after another was played, a worse one's post
                                  from the viewer's closing screen; today's
                                  field again from a notice, in the same page
  run.py windows SITE DATA        the covers in a table of window sizes, with
                                  three and four choices and a link's: all of
                                  each in view, or scrolled to
  run.py replay SITE CASES        the replay test in the page; its summaries
                                  must equal the desktop's CASES/*.expected
  run.py offline SITE             the manifest as Chromium reads it, the
                                  favicon, and a reload with the network off
                                  after one visit: the game still plays
  run.py updates SITE GAME WEB    a second build made from GAME (the linker's
                                  output) by WEB/Site.cmake, deployed over SITE
                                  stale, half-finished and whole, with and
                                  without a service worker: the page ends on
                                  one build or the other and the notice brings
                                  the new one; failed loads each say why
  run.py hosts SITE               docs/web.md's nginx and Apache examples run on
                                  SITE: headers as the test's own server sends
                                  them, and the game loads through each
  run.py speed SITE [SECONDS]     the benchmark, not a test: time to ready on a
                                  slow line; the renderers' share of a core in
                                  the menu, in play, in pause and hidden; the
                                  frame interval in play
  run.py lighthouse SITE TOOLS    a benchmark too: Lighthouse (installed in
                                  TOOLS by npm) on a phone and a desktop, three
                                  runs each: its scores and loading figures

Each serves SITE on 127.0.0.1 with the headers docs/web.md asks of a server,
and starts its own Chromium with a new, empty profile. Fails on any
exception, error or warning that reaches the console.
"""
import sys

from afterwards import test_afterwards
from board import test_board
from driver import Failure
from hosts import test_hosts
from lighthouse import lighthouse
from offline import test_offline
from phones import test_phones
from play import test_game, test_replay
from runs import test_runs
from scripts import test_scripts
from speed import speed
from touch import test_touch
from updates import test_updates
from windows import test_windows

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "scripts":
        test_scripts(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "game":
        test_game(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    elif len(sys.argv) == 4 and sys.argv[1] == "touch":
        test_touch(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "hosts":
        test_hosts(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "phones":
        test_phones(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "updates":
        test_updates(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "runs":
        test_runs(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 6 and sys.argv[1] == "board":
        test_board(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif len(sys.argv) == 5 and sys.argv[1] == "afterwards":
        test_afterwards(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "windows":
        test_windows(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "replay":
        test_replay(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "offline":
        test_offline(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "lighthouse":
        lighthouse(sys.argv[2], sys.argv[3])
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
