#!/usr/bin/python3
"""docs/hosting.md's backups, tried: a running board on SQLite backed up with
its two commands (sqlite3's .backup and VACUUM INTO), a running board on
PostgreSQL with pg_dump; an entry posted after each backup; then each backup
restored as the guide restores it, and the board started on it holds the
entry from before the backup and not the one from after. The commands run
here are the guide's, with this test's paths for the service's: a guide that
says other commands fails the test.

  backup.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from common import Board, Paths, Postgres, make_runs

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GUIDE = os.path.join(SOURCE, "docs", "hosting.md")
# The service's paths, as the guide writes them.
SERVICE = {"state": "/var/lib/private/crawlway-board",
           "copy": "/var/backups/crawlway-board.sqlite"}
# SQLite: the backups, taken while the board runs, and the restore, run in
# the state folder while the board is stopped.
SQLITE_BACKUPS = [
    "sqlite3 -readonly {state}/board.sqlite \".backup '{copy}'\"",
    "sqlite3 -readonly {state}/board.sqlite \"VACUUM INTO '{copy}'\"",
]
SQLITE_RESTORE = [
    "rm -f board.sqlite-wal board.sqlite-shm",
    "install -m 600 -o \"$(stat -c %u .)\" {copy} board.sqlite",
]
# PostgreSQL: what the guide's commands say beyond where the server is.
PG_DUMP = ["pg_dump", "--format=custom"]
PG_RESTORE = ["pg_restore", "--clean", "--if-exists"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def names(board):
    return [e["name"] for e in board.board("all", top=100)["entries"]]


def posted(board, runs, name):
    """Before and After post runs of their own: one run is one entry."""
    run = runs[name]
    status, body = board.post(run, name, "backup-test-player-%s-0123456789" % name.lower())
    return check(status == 200 and body.get("verified"), "posting %s: %d %s" % (name, status, body))


def sqlite(paths, runs, work):
    with open(GUIDE) as f:
        guide = f.read()
    for backup in SQLITE_BACKUPS:
        for step in [backup] + SQLITE_RESTORE:
            check(step.format(**SERVICE) in guide, "docs/hosting.md does not say: %s" %
                  step.format(**SERVICE))
        state = tempfile.mkdtemp(dir=work)
        here = {"state": state, "copy": os.path.join(work, "copy.sqlite")}
        if os.path.exists(here["copy"]):
            os.unlink(here["copy"])
        board = Board(paths, ["--state-dir", state], os.path.join(work, "sqlite.log"))
        try:
            posted(board, runs, "Before")
            subprocess.run(backup.format(**here), shell=True, check=True)
            posted(board, runs, "After")
            check(sorted(names(board)) == ["After", "Before"],
                  "the running board holds %s" % names(board))
        finally:
            check(board.stop() == 0, "the board did not stop with status 0")
        for step in SQLITE_RESTORE:
            subprocess.run(step.format(**here), shell=True, check=True, cwd=state)
        board = Board(paths, ["--state-dir", state], os.path.join(work, "sqlite.log"))
        try:
            held = names(board)
            check(held == ["Before"], "restored from `%s`, the board holds %s, not [Before]" %
                  (backup.split('"')[1], held))
            print("SQLite, %s while the board ran: restored, the board holds %s" %
                  (backup.split('"')[1].split(" '")[0], held))
        finally:
            board.stop()


def postgres(paths, runs, work):
    with open(GUIDE) as f:
        guide = f.read()
    for command in (PG_DUMP, PG_RESTORE):
        check(" ".join(command) in guide, "docs/hosting.md does not say: %s" % " ".join(command))
    server = Postgres(work)
    try:
        where = ["-h", server.dir, "-p", str(server.port), "-U", "board"]
        dump = os.path.join(server.dir, "board.dump")
        board = Board(paths, ["--database", server.url], os.path.join(work, "postgres.log"))
        try:
            posted(board, runs, "Before")
            with open(dump, "wb") as f:
                subprocess.run(server.as_user + [os.path.join(server.bin, PG_DUMP[0])] +
                               PG_DUMP[1:] + where + ["board"], stdout=f, check=True, cwd=server.dir)
            posted(board, runs, "After")
            check(sorted(names(board)) == ["After", "Before"],
                  "the running board holds %s" % names(board))
        finally:
            check(board.stop() == 0, "the board did not stop with status 0")
        with open(dump, "rb") as f:
            subprocess.run(server.as_user + [os.path.join(server.bin, PG_RESTORE[0])] +
                           PG_RESTORE[1:] + where + ["--dbname=board"], stdin=f, check=True,
                           cwd=server.dir)
        board = Board(paths, ["--database", server.url], os.path.join(work, "postgres.log"))
        try:
            held = names(board)
            check(held == ["Before"], "restored from pg_dump, the board holds %s, not [Before]" % held)
            print("PostgreSQL, pg_dump while the board ran: restored, the board holds %s" % held)
        finally:
            board.stop()
    finally:
        server.close()


def main():
    paths = Paths(os.path.abspath(sys.argv[1]), SOURCE)
    # Games of a pace a hand keeps, of two fields: the corpus's machine-made
    # runs would be held for review rather than placed.
    before, after = make_runs(paths, 31, 2)
    runs = {"Before": before, "After": after}
    work = tempfile.mkdtemp(prefix="crawlway-backup-")
    os.chmod(work, 0o755)
    try:
        sqlite(paths, runs, work)
        postgres(paths, runs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d failure(s); the boards' logs were in %s" % (len(failures), work))


if __name__ == "__main__":
    main()
