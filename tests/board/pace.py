#!/usr/bin/env python3
"""The review rule measured: crawlway_pace over games by hand and by the
run finder. Fails when a hand's game would be held or a finder's placed,
and prints each corpus's figures and the margin to the limit.
    tests/board/pace.py BUILD_DIR"""
import os
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = os.path.join(SOURCE, "fuzz", "corpus", "run")
DATA = os.path.join(SOURCE, "data")
ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
# Games of the replay cases and of the browser tests, in the fuzz corpus;
# seven-levels-then-lost and ten-levels are scripted and searched, not by
# hand, and are with the finder's.
BY_HAND = ["quit-combination-1.txt", "touch-game-1.txt", "tracking-tail-1.txt",
           "unsteered-walks-1.txt", "unsteered-walks-2.txt"]
BY_MACHINE = ["seven-levels-then-lost-1.txt", "ten-levels-1.txt"]


def figures(build, texts):
    out = subprocess.run([os.path.join(build, "crawlway_pace")], input="\n".join(texts) + "\n",
                         capture_output=True, text=True, check=True).stdout.splitlines()
    rows = []
    for line in out:
        words = line.split()
        rows.append((int(words[words.index("bursts") + 1]), words[-1] == "yes"))
    return rows


def main():
    build = os.path.abspath(sys.argv[1])
    limit = int(subprocess.run(["grep", "-o", "BurstLimit = [0-9]*", os.path.join(SOURCE, "src/board/Pace.h")],
                               capture_output=True, text=True, check=True).stdout.split()[-1])
    corpora = {}
    hand = [open(os.path.join(CORPUS, name)).read().strip() for name in BY_HAND]
    # A random desktop player: presses of every playing button, at random.
    random_player = subprocess.run([os.path.join(build, "crawlway_board_runs"), "--seed", "7", "--count", "40",
                                    "--presses", "60"], cwd=DATA, env=ENV, capture_output=True, text=True,
                                   check=True).stdout.split()
    corpora["by hand: replay cases and browser games"] = (hand, False)
    corpora["a random desktop player, 40 games"] = (random_player, False)
    found = [open(os.path.join(CORPUS, name)).read().strip() for name in BY_MACHINE]
    with tempfile.TemporaryDirectory(dir=build) as work:
        for levels, seeds in ((1, range(6)), (4, range(3))):
            for seed in seeds:
                out = os.path.join(work, "found-%d-%d.txt" % (levels, seed))
                subprocess.run([os.path.join(build, "crawlway_findrun"), str(levels),
                                str(1900000000 + 7919 * seed + levels), "50", out], cwd=DATA, env=ENV,
                               check=True, capture_output=True)
                found.append(open(out).read().strip())
    corpora["the finder: 9 seeds, 1 and 4 levels, and the scripted games"] = (found, True)
    failed = False
    for name, (texts, held) in corpora.items():
        rows = figures(build, texts)
        bursts = [b for b, _ in rows]
        wrong = [i for i, (_, h) in enumerate(rows) if h != held]
        failed = failed or bool(wrong)
        margin = (limit - max(bursts)) if not held else (min(bursts) - limit - 1)
        print("%-62s %3d games, bursts %d to %d, %s; margin to the limit of %d: %d%s"
              % (name, len(rows), min(bursts), max(bursts), "all held" if held else "none held", limit,
                 margin, "" if not wrong else "; WRONG: %s" % wrong))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
