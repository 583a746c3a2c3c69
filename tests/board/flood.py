#!/usr/bin/env python3
"""The board's verification under a flood: three client addresses post the
costliest runs the board replays, four connections each, as fast as it
answers them, while a fourth address posts a ten-level run five times a
second; how long the honest posts take, with the board's rate limit per
address and without one. On SQLite, one verifying thread a core. Prints
figures, judges nothing.
    tests/board/flood.py BUILD_DIR"""
import http.client
import json
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import Board, Paths, corpus_run, make_runs, verify_limits  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SECONDS = int(os.environ.get("BOARD_FLOOD_SECONDS", "10"))
FLOODERS = ["127.0.0.2", "127.0.0.3", "127.0.0.4"]
HONEST = "127.0.0.5"


def post(board, source, run, name, player):
    """(status, seconds taken) of one post from the address `source`."""
    connection = http.client.HTTPConnection(board.host, board.port, timeout=60, source_address=(source, 0))
    body = json.dumps({"run": run, "name": name, "player": player})
    began = time.monotonic()
    try:
        connection.request("POST", "/api/runs", body=body, headers={"Content-Type": "application/json"})
        response = connection.getresponse()
        response.read()
        return response.status, time.monotonic() - began
    except OSError:
        return None, time.monotonic() - began
    finally:
        connection.close()


def flood(paths, work, costly, honest, rate):
    folder = tempfile.mkdtemp(prefix="flood-", dir=work)
    board = Board(paths, ["--state-dir", folder, "--quiet", "--rate", str(rate)], os.path.join(folder, "board.log"))
    end = time.monotonic() + SECONDS
    statuses = {}
    lock = threading.Lock()

    def flooder(address, lane):
        sent = 0
        while time.monotonic() < end:
            status, _ = post(board, address, costly[sent % len(costly)], "Flood %s-%d" % (address.split(".")[-1], lane),
                             "flood-player-%s-%d" % (address.replace(".", "-"), lane))
            sent += 1
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    threads = [threading.Thread(target=flooder, args=(a, lane)) for a in FLOODERS for lane in range(4)]
    for thread in threads:
        thread.start()
    waits, answered = [], 0
    sent = 0
    while time.monotonic() < end:
        status, seconds = post(board, HONEST, honest, "Honest", "honest-player-%08d" % sent)
        sent += 1
        waits.append(seconds)
        answered += status == 200
        time.sleep(0.2)
    for thread in threads:
        thread.join()
    board.stop()
    shutil.rmtree(folder, ignore_errors=True)
    waits.sort()
    flood_text = ", ".join("%s %d" % (status, count) for status, count in sorted(statuses.items(), key=str))
    print("flood, rate %s: honest posts %d answered of %d, median %.1f ms, slowest %.1f ms; "
          "flood answers by status: %s"
          % (rate if rate else "unlimited", answered, len(waits), 1000 * statistics.median(waits),
             1000 * waits[-1], flood_text))


def main():
    build = os.path.abspath(sys.argv[1])
    paths = Paths(build, SOURCE)
    frames, draws = verify_limits(paths)
    work = tempfile.mkdtemp(prefix="board-flood-", dir=build)
    os.chmod(work, 0o755)
    costly = make_runs(paths, seed=300000, count=8, presses=300, draws=draws, paused=frames)
    honest = corpus_run(paths, "ten-levels-1.txt")
    print("== flood of the costliest runs from %d addresses, %d s" % (len(FLOODERS), SECONDS))
    for rate in (120, 0):
        flood(paths, work, costly, honest, rate)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
