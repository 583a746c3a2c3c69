#!/usr/bin/env python3
"""The board's API suite: the real crawlway-board binary on a free port,
against a real SQLite file and against a real PostgreSQL server that the
suite starts itself. The cases common to both are in cases.py.
    tests/board/suite.py BUILD_DIR [unittest arguments, e.g. -k Sqlite]"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
from cases import BoardCases, expected_places, player, runs  # noqa: E402
from common import PATIENCE, Paths, Postgres, corpus_run  # noqa: E402
from proxy import BoardBehindNginx  # noqa: E402,F401

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class SqliteBoard(BoardCases, unittest.TestCase):
    def database_args(self):
        return ["--state-dir", self.dir]

    def database_dump(self):
        db = os.path.join(self.dir, "board.sqlite")
        data = b""
        for path in (db, db + "-wal"):
            if os.path.exists(path):
                with open(path, "rb") as f:
                    data += f.read()
        return data.decode("latin-1")

    def stored_runs(self):
        with sqlite3.connect(os.path.join(self.dir, "board.sqlite")) as db:
            return db.execute("SELECT COUNT(*) FROM runs").fetchone()[0]

    def test_the_database_file_is_sqlite_in_wal_mode(self):
        board = self.start()
        board.post(corpus_run(cases.PATHS, "unsteered-walks-1.txt"), "Wal", player(1))
        db = sqlite3.connect(os.path.join(self.dir, "board.sqlite"))
        self.assertEqual(db.execute("PRAGMA journal_mode").fetchone()[0], "wal")
        self.assertEqual(db.execute("SELECT version FROM schema_version").fetchall(), [(1,), (2,)])
        self.assertEqual(db.execute("SELECT name FROM runs").fetchall(), [("Wal",)])

    def test_a_file_that_cannot_grow_answers_503_and_half_writes_nothing(self):
        made = runs("full", seed=3000, count=200, presses=30)
        # The file size limit stands in for a full disk: writes past it fail.
        board = self.start("--quiet", file_size_limit=200 * 1024)
        outcomes = []
        for i, run in enumerate(made):
            status, body = board.post(run, "F%d" % i, player(i))
            outcomes.append((status, body, run))
            if status == 503:
                self.assertEqual(body, {"error": "The board is unavailable; try again later."})
                if sum(1 for o in outcomes if o[0] == 503) >= 3:
                    break
        self.assertEqual({o[0] for o in outcomes}, {200, 503})
        self.assertEqual(board.request("GET", "/api/boards/all")[0] in (200, 503), True)
        board.kill()
        again = self.start()
        for status, body, run in outcomes:
            entry = None if status != 200 else body["entry"]
            if entry:
                self.assertEqual(again.request("GET", "/api/entries/%s/run" % entry)[0], 200)
        stored = {e["name"] for e in again.board("all", top=100)["entries"]}
        refused = {"F%d" % i for i, o in enumerate(outcomes) if o[0] == 503}
        self.assertFalse(stored & refused)


class PostgresBoard(BoardCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.postgres = Postgres(cases.WORK)
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        cls.postgres.close()

    def setUp(self):
        super().setUp()
        # A database of its own for each case.
        PostgresBoard.count += 1
        self.name = "case%d" % PostgresBoard.count
        self.postgres._run("createdb", "-h", self.postgres.dir, "-p", str(self.postgres.port), "-U", "board",
                           self.name)
        self.url = self.postgres.url.replace("/board?", "/%s?" % self.name)

    def database_args(self):
        return ["--database", self.url]

    def database_dump(self):
        out = subprocess.run(self.postgres.as_user + [os.path.join(self.postgres.bin, "pg_dump"), "-h",
                             self.postgres.dir, "-p", str(self.postgres.port), "-U", "board", self.name],
                             capture_output=True, text=True, check=True, cwd=self.postgres.dir)
        self.assertIn("CREATE TABLE public.runs", out.stdout)
        return out.stdout

    def stored_runs(self):
        out = subprocess.run(self.postgres.as_user + [os.path.join(self.postgres.bin, "psql"), "-h",
                             self.postgres.dir, "-p", str(self.postgres.port), "-U", "board", "-tA", "-c",
                             "SELECT COUNT(*) FROM runs", self.name],
                             capture_output=True, text=True, check=True, cwd=self.postgres.dir)
        return int(out.stdout.strip())

    def test_two_processes_on_one_database_leave_exactly_the_expected_entries(self):
        first, second = self.start("--quiet"), self.start("--quiet")
        made = runs("two", seed=5000, count=60)
        # 40 players post a run each through both boards at once; 10 of
        # them post a second, and 10 post the same run through both.
        jobs = [(made[i], i, first if i % 2 else second) for i in range(40)]
        jobs += [(made[40 + i], i, second if i % 2 else first) for i in range(10)]
        jobs += [(made[i], i, second if i % 2 else first) for i in range(10, 20)]
        answers, lock = [], threading.Lock()

        def post(job):
            run, who, board = job
            status, body = board.post(run, "N%d" % who, player(who))
            with lock:
                answers.append((status, who, body))

        threads = [threading.Thread(target=post, args=(job,)) for job in jobs]
        for t in threads:
            t.start()
        for t in threads:
            t.join(PATIENCE)
        self.assertEqual([a[0] for a in answers], [200] * len(jobs))
        # Each player's entry is the best of their runs, whichever board took it.
        best = {}
        for status, who, body in answers:
            key = (body["score"], body["level"])
            if who not in best or key > best[who][0]:
                best[who] = (key, body["entry"])
        for board in (first, second):
            entries = board.board("all")["entries"]
            self.assertEqual(len(entries), 40)
            got = {int(e["name"][1:]): (e["score"], e["level"]) for e in entries}
            self.assertEqual(got, {who: b[0] for who, b in best.items()})
        self.assertEqual(first.board("all"), second.board("all"))
        # The counts behind the places agree with the entries themselves.
        entries = first.board("all")["entries"]
        self.assertEqual([e["place"] for e in entries], expected_places(entries))
        for who in range(0, 40, 7):
            you = second.board("all", player=player(who))["you"]
            self.assertEqual(you["place"], expected_places(entries)[[e["entry"] for e in entries].index(you["entry"])])

    def test_an_unreachable_database_answers_503_and_recovers(self):
        board = self.start()
        run = corpus_run(cases.PATHS, "unsteered-walks-1.txt")
        self.assertEqual(board.post(run, "Before", player(1))[0], 200)
        self.postgres.stop()
        try:
            status, body = board.post(corpus_run(cases.PATHS, "seven-levels-then-lost-1.txt"), "During", player(2))
            self.assertEqual((status, body), (503, {"error": "The board is unavailable; try again later."}))
            self.assertEqual(board.request("GET", "/api/boards/all")[0], 503)
            self.assertEqual(board.request("GET", "/api/health")[0], 503)
        finally:
            self.postgres.start()
        self.assertEqual(board.request("GET", "/api/health")[0], 200)
        self.assertEqual([e["name"] for e in board.board("all")["entries"]], ["Before"])
        self.assertEqual(board.post(corpus_run(cases.PATHS, "ten-levels-1.txt"), "After", player(3))[0], 200)


if __name__ == "__main__":
    build = os.path.abspath(sys.argv.pop(1))
    cases.PATHS = Paths(build, SOURCE)
    cases.WORK = tempfile.mkdtemp(prefix="board-suite-", dir=build)
    os.chmod(cases.WORK, 0o755)
    # The logs and databases of a failed run are kept for a look.
    outcome = unittest.main(verbosity=2, exit=False).result
    if outcome.wasSuccessful():
        shutil.rmtree(cases.WORK, ignore_errors=True)
    else:
        print("the boards' logs and databases are in " + cases.WORK)
    sys.exit(0 if outcome.wasSuccessful() else 1)
