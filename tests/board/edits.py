#!/usr/bin/env python3
"""What random single-character edits of a leader's run win a copier: each
edit of the run's text is posted by another player to a fresh board, and
the answers counted. Prints the figures docs/board.md speaks of.
    tests/board/edits.py BUILD_DIR [EDITS] [CORPUS-RUN ...]"""
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Board, Paths, corpus_run  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"


def main():
    paths = Paths(os.path.abspath(sys.argv[1]), SOURCE)
    edits = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    names = sys.argv[3:] or ["seven-levels-then-lost-1.txt", "ten-levels-1.txt"]
    pick = random.Random(38)
    for name in names:
        work = tempfile.mkdtemp(prefix="board-edits-", dir=sys.argv[1])
        board = Board(paths, ["--state-dir", work, "--quiet", "--rate", "0", "--day-quota", "0"],
                      os.path.join(work, "board.log"))
        run = corpus_run(paths, name).split("#run=")[-1]
        status, first = board.post(run, "Leader", "leader-secret-000000")
        counts = {}
        same = 0
        for n in range(edits):
            at = pick.randrange(len(run))
            edited = run[:at] + pick.choice(ALPHABET.replace(run[at], "")) + run[at + 1:]
            status, body = board.post(edited, "Copier", "copier-secret-%06d" % n)
            kind = {200: "an entry of its own", 409: "refused as a copy"}.get(status, "refused as not verifying")
            counts[kind] = counts.get(kind, 0) + 1
            if status == 200 and (body["score"], body["level"]) == (first["score"], first["level"]):
                same += 1
        board.kill()
        print("%s (level %d, score %d), %d edits of one character:" % (name, first["level"], first["score"], edits))
        for kind, count in sorted(counts.items()):
            print("  %-26s %5d  (%.1f %%)" % (kind, count, 100.0 * count / edits))
        print("  of those with an entry, the leader's result: %d" % same)


if __name__ == "__main__":
    main()
