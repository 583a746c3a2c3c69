#!/usr/bin/env python3
"""The board's benchmark: posts from 32 concurrent clients, then reads of a
board's top 100 with 100,000 entries, on SQLite and on PostgreSQL, under wrk;
and the board's peak memory through it all. Then honest posts from one
address while another attacks with connections (tests/board/attack.py).
Prints figures, judges nothing.
    tests/board/load.py BUILD_DIR [sqlite|postgresql|attacks ...]"""
import hashlib
import http.client
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import PATIENCE, Board, Paths, Postgres, make_runs  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIENTS = 32
SECONDS = int(os.environ.get("BOARD_LOAD_SECONDS", "15"))
ENTRIES = 100000

# Each of wrk's threads posts its own share of the runs, each run under a
# player of its own, then reports the statuses it saw.
POST_SCRIPT = r"""
local runs = {}
for line in io.lines(os.getenv("BOARD_RUNS")) do runs[#runs + 1] = line end
local threads, counter = {}, 0
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end
function init(args)
  step, next_run, bad = 0, id, 0
end
function request()
  local i = next_run
  next_run = next_run + %(threads)d
  if next_run > #runs then next_run = id end
  step = step + 1
  local body = string.format('{"run":"%%s","name":"Load %%d","player":"load-player-%%08d-%%08d"}',
                             runs[i], i, id, step)
  return wrk.format("POST", "/api/runs", {["Content-Type"] = "application/json"}, body)
end
function response(status, headers, body)
  if status ~= 200 then bad = bad + 1 end
end
function done(summary, latency, requests)
  local refused = 0
  for _, thread in ipairs(threads) do refused = refused + thread:get("bad") end
  io.write(string.format("refused %%d\n", refused))
end
"""

READ_SCRIPT = r"""
local player = os.getenv("BOARD_PLAYER")
if player and player ~= "" then wrk.headers["X-Crawlway-Player"] = player end
"""
# The secret of the player whose place the reads ask for, half way down.
PLAYER = "load-reader-0000000001"


def wrk(board, path, script, seconds, env=None, clients=CLIENTS):
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as f:
        f.write(script)
    out = subprocess.run(["wrk", "-t", str(min(4, clients)), "-c", str(clients), "-d", "%ds" % seconds, "--latency",
                          "-s", f.name, "http://%s:%d%s" % (board.host, board.port, path)],
                         capture_output=True, text=True, env=dict(os.environ, **(env or {})), check=True)
    os.unlink(f.name)
    text = out.stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", text)
    p50 = re.search(r"50%\s+([\d.]+)(us|ms|s)\b", text)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    return {"rate": rate, "p50": float(p50.group(1)) * scale[p50.group(2)],
            "p99": float(p99.group(1)) * scale[p99.group(2)],
            "non2xx": int(errors.group(1)) if errors else 0, "raw": text}


def peak_rss_mb(board):
    with open("/proc/%d/status" % board.process.pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def cpu_seconds(board):
    """User and system time the board's process has used so far."""
    with open("/proc/%d/stat" % board.process.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fill(kind, target, count):
    """`count` entries on the all-time board, straight into the board's own
    tables: a read's cost depends on how many there are, not on how they came."""
    # Scores spread over 0 to 4999, the level each reached about where a
    # game reaching that score would (some a level further on).
    rows = []
    for i in range(count):
        score = (i * 7919) % 5000
        rows.append(("%016x" % i, "%064x" % i, "run%d" % i, "%064x" % (i + 1), "Filler %d" % i, "filler %d" % i,
                     1 + score // 215 + (i % 10 == 0), score, "", 1000000 + i))
    # The asking player's entry scores half the best.
    middle = count // 2
    rows[middle] = rows[middle][:3] + (hashlib.sha256(PLAYER.encode()).hexdigest(),) + rows[middle][4:7] + (
        2500,) + rows[middle][8:]
    entries = [("all", r[3], r[0], r[7], r[6], r[9]) for r in rows]
    counts = {}
    for r in rows:
        counts[(r[7], r[6])] = counts.get((r[7], r[6]), 0) + 1
    results = [("all", score, level, n) for (score, level), n in counts.items()]
    if kind == "sqlite":
        db = sqlite3.connect(target)
        db.executemany("INSERT INTO runs (id, hash, run, player, name, folded, level, score, day, posted) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        db.executemany("INSERT INTO entries (board, player, run, score, level, posted, hidden) "
                       "VALUES (?, ?, ?, ?, ?, ?, 0)", entries)
        db.executemany("INSERT INTO results (board, score, level, entries) VALUES (?, ?, ?, ?)", results)
        db.commit()
        db.execute("ANALYZE")
        db.close()
    else:
        pg, name = target
        copy = "".join("\t".join(str(v) for v in r) + "\n" for r in rows)
        copy_entries = "".join("\t".join(str(v) for v in e) + "\t0\n" for e in entries)
        copy_results = "".join("\t".join(str(v) for v in r) + "\n" for r in results)
        script = ("COPY runs (id, hash, run, player, name, folded, level, score, day, posted) FROM STDIN;\n"
                  + copy + "\\.\nCOPY entries (board, player, run, score, level, posted, hidden) FROM STDIN;\n"
                  + copy_entries + "\\.\nCOPY results (board, score, level, entries) FROM STDIN;\n"
                  + copy_results + "\\.\nANALYZE;\n")
        subprocess.run(pg.as_user + [os.path.join(pg.bin, "psql"), "-q", "-h", pg.dir, "-p", str(pg.port),
                       "-U", "board", "-d", name, "-v", "ON_ERROR_STOP=1"], input=script, text=True,
                       check=True, cwd=pg.dir, stdout=subprocess.DEVNULL)


def measure(paths, kind, work, runs_file):
    print("== %s (load average before: %.1f over a minute, on %d processors)"
          % (kind, os.getloadavg()[0], os.cpu_count()), flush=True)
    pg = None
    if kind == "sqlite":
        state = tempfile.mkdtemp(prefix="load-", dir=work)
        args = ["--state-dir", state]
    else:
        pg = Postgres(work)
        args = ["--database", pg.url]
    try:
        log = os.path.join(work, "load-%s.log" % kind)
        board = Board(paths, args + ["--quiet", "--rate", "0", "--day-quota", "0", "--connections", "1024"], log)
        cpu = cpu_seconds(board)
        posts = wrk(board, "/api/runs", POST_SCRIPT % {"threads": 4}, SECONDS, {"BOARD_RUNS": runs_file})
        cpu = cpu_seconds(board) - cpu
        post_rss = peak_rss_mb(board)
        print("posts, %d clients, %d s: %.0f posts/s, p50 %.1f ms, p99 %.1f ms, not 200: %d; "
              "the board's processor time %.2f ms a post"
              % (CLIENTS, SECONDS, posts["rate"], posts["p50"], posts["p99"], posts["non2xx"],
                 1000 * cpu / max(1, posts["rate"] * SECONDS)), flush=True)
        print("peak resident memory of the board through its posts: %.1f MB" % post_rss, flush=True)
        board.stop()
        # A fresh board of 100,000 entries for the reads.
        if kind == "sqlite":
            state = tempfile.mkdtemp(prefix="load-", dir=work)
            args = ["--state-dir", state]
            board = Board(paths, args + ["--quiet", "--rate", "0"], log)
            fill(kind, os.path.join(state, "board.sqlite"), ENTRIES)
        else:
            pg._run("createdb", "-h", pg.dir, "-p", str(pg.port), "-U", "board", "reads")
            args = ["--database", pg.url.replace("/board?", "/reads?")]
            board = Board(paths, args + ["--quiet", "--rate", "0"], log)
            fill(kind, (pg, "reads"), ENTRIES)
        for clients in (CLIENTS, 1):
            top = wrk(board, "/api/boards/all?top=100", READ_SCRIPT, SECONDS, clients=clients)
            print("reads of the top 100 of %d entries, %d clients: %.0f reads/s, p50 %.2f ms, "
                  "p99 %.2f ms, not 200: %d"
                  % (ENTRIES, clients, top["rate"], top["p50"], top["p99"], top["non2xx"]), flush=True)
        mine = wrk(board, "/api/boards/all?top=100", READ_SCRIPT, SECONDS, {"BOARD_PLAYER": PLAYER})
        print("the same with the asking player's place (half way down), %d clients: %.0f reads/s, "
              "p50 %.2f ms, p99 %.2f ms, not 200: %d"
              % (CLIENTS, mine["rate"], mine["p50"], mine["p99"], mine["non2xx"]), flush=True)
        print("peak resident memory of the board through its reads: %.1f MB" % peak_rss_mb(board), flush=True)
        board.stop()
    finally:
        if pg:
            pg.close()


# The attacks: (what, attack.py's mode, connections, the board's own options).
ATTACKS = [
    ("10,000 idle connections from one address", "idle", 10000, []),
    ("10,000 idle connections from one address, its cap raised so that the board holds them all", "idle", 10000,
     ["--connections-per-address", "20000", "--connections", "20000"]),
    ("1,000 slow-drip connections from one address", "drip", 1000, []),
    ("1,000 slow-drip connections from one address, its cap raised", "drip", 1000,
     ["--connections-per-address", "20000", "--connections", "20000"]),
]
HONEST_POSTS = 400


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def under_attack(paths, work, runs_file):
    """Posts, one after another, from an honest client at 127.0.0.2 while
    127.0.0.1 attacks: their latency, and the board's peak memory."""
    print("== honest posts under attack (SQLite; load average before: %.1f)" % os.getloadavg()[0], flush=True)
    with open(runs_file) as f:
        runs = f.read().split()
    attacker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "attack.py")
    for number, (what, mode, count, options) in enumerate(ATTACKS):
        state = tempfile.mkdtemp(prefix="attack-", dir=work)
        board = Board(paths, ["--state-dir", state, "--quiet", "--rate", "0"] + options,
                      os.path.join(work, "attack.log"))
        attack = subprocess.Popen([sys.executable, attacker, mode, str(count), board.host, str(board.port),
                                   "127.0.0.1"], stdout=subprocess.PIPE, text=True)
        try:
            # Under way once the attacker has opened them all.
            if attack.stdout.readline().strip() != "holding":
                raise RuntimeError("the attacker did not start")
            honest = http.client.HTTPConnection(board.host, board.port, timeout=PATIENCE,
                                                source_address=("127.0.0.2", 0))
            latencies, refused = [], 0
            for i in range(HONEST_POSTS):
                run = runs[(number * HONEST_POSTS + i) % len(runs)]
                body = json.dumps({"run": run, "name": "Honest %d" % i, "player": "honest-player-%08d" % i})
                started = time.monotonic()
                honest.request("POST", "/api/runs", body=body, headers={"Content-Type": "application/json"})
                response = honest.getresponse()
                response.read()
                latencies.append(1000 * (time.monotonic() - started))
                refused += response.status != 200
            honest.close()
            print("%s: %d honest posts, p50 %.1f ms, p99 %.1f ms, not 200: %d; "
                  "peak resident memory of the board %.1f MB"
                  % (what, HONEST_POSTS, percentile(latencies, 0.5), percentile(latencies, 0.99), refused,
                     peak_rss_mb(board)), flush=True)
        finally:
            attack.kill()
            attack.wait()
            attack.stdout.close()
            board.stop()


# Each request from another invented IPv6 /64, as a trusted proxy would
# pass it on.
KEYS_SCRIPT = r"""
local n = 0
function init(args) n = math.random(0, 2^20) * 4096 end
function request()
  n = n + 1
  return wrk.format("GET", "/api/nothing", {["X-Forwarded-For"] = string.format(
    "2001:db8:%x:%x::1", math.floor(n / 65536) % 65536, n % 65536)})
end
"""


def invented_keys(paths, work):
    """The rate limit's memory when every request names a new client."""
    state = tempfile.mkdtemp(prefix="keys-", dir=work)
    board = Board(paths, ["--state-dir", state, "--quiet", "--proxy", "127.0.0.1"], os.path.join(work, "keys.log"))
    try:
        before = peak_rss_mb(board)
        got = wrk(board, "/api/nothing", KEYS_SCRIPT, SECONDS)
        print("requests each from a new invented /64 through a trusted proxy, %d s: %d requests; "
              "peak resident memory of the board %.1f MB (%.1f MB before)"
              % (SECONDS, int(got["rate"] * SECONDS), peak_rss_mb(board), before), flush=True)
    finally:
        board.stop()


def main():
    build = os.path.abspath(sys.argv[1])
    kinds = sys.argv[2:] or ["sqlite", "postgresql", "attacks"]
    paths = Paths(build, SOURCE)
    work = tempfile.mkdtemp(prefix="board-load-", dir=build)
    os.chmod(work, 0o755)
    runs_file = os.path.join(work, "runs.txt")
    with open(runs_file, "w") as f:
        f.write("\n".join(make_runs(paths, seed=100000, count=40000, presses=10)) + "\n")
    for kind in kinds:
        if kind == "attacks":
            under_attack(paths, work, runs_file)
            invented_keys(paths, work)
        else:
            measure(paths, kind, work, runs_file)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
