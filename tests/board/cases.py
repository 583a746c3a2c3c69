"""The board's API cases, run by tests/board/suite.py on each database."""
import os
import socket
import subprocess
import tempfile
import threading

from common import PATIENCE, TODAY, YESTERDAY, Board, corpus_run, make_runs, verify_limits

# Set by the suite before the cases run: the binaries and data, and the
# folder each case works in.
PATHS = None
WORK = None
RUNS = {}


def player(n):
    return "player-%012d" % n


def runs(key, **kwargs):
    """Made once per suite: the game's runs are the slow part to make."""
    if key not in RUNS:
        RUNS[key] = make_runs(PATHS, **kwargs)
    return RUNS[key]


def expected_places(entries):
    """Each entry's place as the board ranks: one more than the entries of a
    better score and level."""
    return [1 + sum(1 for o in entries if (o["score"], o["level"]) > (e["score"], e["level"])) for e in entries]


class BoardCases:
    """The cases, run on each database. A subclass gives database_args()."""

    database = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.__class__.__name__ + "-", dir=WORK)
        self.log = os.path.join(self.dir, "board.log")
        self.boards = []

    def tearDown(self):
        for board in self.boards:
            board.kill()

    def start(self, *args, **kwargs):
        board = Board(PATHS, self.database_args() + list(args), self.log, **kwargs)
        self.boards.append(board)
        return board

    def command(self, *args):
        return subprocess.run([PATHS.board, "--data", PATHS.data] + self.database_args() + list(args),
                              capture_output=True, text=True)

    def test_verified_runs_take_their_places_and_can_be_watched(self):
        board = self.start()
        ten, seven = corpus_run(PATHS, "ten-levels-1.txt"), corpus_run(PATHS, "seven-levels-then-lost-1.txt")
        status, body = board.post(seven, "Seven", player(1))
        self.assertEqual(status, 200, body)
        self.assertEqual(body["sentence"], "Verified: level 8, score 1279")
        self.assertEqual((body["verified"], body["level"], body["score"], body["day"]), (True, 8, 1279, None))
        self.assertEqual(body["places"], {"day": None, "all": 1})
        status, body = board.post(ten, "Ten", player(2))
        self.assertEqual((status, body["places"]["all"]), (200, 1))
        ten_entry = body["entry"]
        listing = board.board("all", player=player(1))
        self.assertEqual([(e["place"], e["name"], e["level"], e["score"]) for e in listing["entries"]],
                         [(1, "Ten", 11, 2362), (2, "Seven", 8, 1279)])
        self.assertEqual((listing["board"], listing["day"]), ("all", None))
        self.assertEqual(listing["you"]["place"], 2)
        self.assertEqual(board.board("all", top=1)["entries"][0]["entry"], ten_entry)
        self.assertIsNone(board.board("all")["you"])
        # The entry's run is the very run posted, to be watched.
        status, _, entry = board.request("GET", "/api/entries/%s/run" % ten_entry)
        self.assertEqual(status, 200)
        self.assertEqual(entry["run"], ten.split("#run=")[-1])
        self.assertEqual((entry["name"], entry["level"], entry["score"]), ("Ten", 11, 2362))
        for missing in ("/api/entries/0123456789abcdef/run", "/api/entries/../run", "/api/nothing"):
            status, _, body = board.request("GET", missing)
            self.assertEqual(status, 404, missing)
            self.assertIn("error", body)

    def test_a_run_costlier_than_the_board_replays_is_refused_and_others_are_answered(self):
        frames, draws = verify_limits(PATHS)
        board = self.start("--verifiers", "1", "--rate", "0")
        # Past the board's limits, refused at once, with the limits said.
        for over in (runs("overdrawn", seed=700, count=1, draws=draws + 1),
                     runs("overlong", seed=710, count=1, paused=frames + 1)):
            status, body = board.post(over[0], "Costly", player(3))
            self.assertEqual(status, 422, body)
            self.assertIn("This board replays runs of up to", body["sentence"])
        # At the limits, the costliest replays, posted side by side on one
        # verifying thread: each is verified, and so is an honest post sent
        # among them.
        costly = runs("costly", seed=720, count=6, presses=300, draws=draws, paused=frames)
        answers = {}

        def post(key, run, name, who):
            answers[key] = board.post(run, name, player(who))

        posting = [threading.Thread(target=post, args=(i, run, "Costly %d" % i, 10 + i))
                   for i, run in enumerate(costly)]
        posting.append(threading.Thread(target=post, args=("honest", corpus_run(PATHS, "ten-levels-1.txt"),
                                                          "Honest", 1)))
        for thread in posting:
            thread.start()
        for thread in posting:
            thread.join()
        for key, (status, body) in answers.items():
            self.assertEqual((status, body["verified"]), (200, True), key)
        self.assertEqual(answers["honest"][1]["level"], 11)

    def test_a_refused_run_gets_the_games_sentence_and_changes_nothing(self):
        board = self.start()
        board.post(corpus_run(PATHS, "ten-levels-1.txt"), "Ten", player(1))
        before = board.board("all")
        forged = runs("forged", seed=900, count=1, presses=10, forge=True)[0]
        status, body = board.post(forged, "Forger", player(2))
        self.assertEqual(status, 422)
        self.assertEqual(body, {"verified": False, "sentence":
                                "This run does not replay to the result it claims: it parts from it in level 1"})
        status, body = board.post("https://example.org/#run=AQ%%%", "Forger", player(2))
        self.assertEqual(status, 422)
        self.assertFalse(body["verified"])
        self.assertTrue(body["sentence"])
        self.assertEqual(board.board("all"), before)
        self.assertIsNone(board.board("all", player=player(2))["you"])

    def test_the_same_run_is_one_entry_and_a_player_keeps_their_best(self):
        board = self.start()
        low, high = corpus_run(PATHS, "unsteered-walks-1.txt"), corpus_run(PATHS, "seven-levels-then-lost-1.txt")
        first = board.post(low, "Ann", player(1))[1]
        again = board.post(low, "Ann", player(1))[1]
        self.assertEqual(first["entry"], again["entry"])
        # Another player posting it: still one entry, the first poster's.
        stolen = board.post(low, "Bob", player(2))[1]
        self.assertEqual(stolen["entry"], first["entry"])
        self.assertEqual([e["name"] for e in board.board("all")["entries"]], ["Ann"])
        # Better, then worse again: the best stays the player's one entry.
        self.assertEqual(board.post(high, "Ann", player(1))[0], 200)
        self.assertEqual(board.post(corpus_run(PATHS, "quit-combination-1.txt"), "Ann", player(1))[0], 200)
        entries = board.board("all")["entries"]
        self.assertEqual([(e["name"], e["score"]) for e in entries], [("Ann", 1279)])

    def test_runs_of_the_days_field_enter_that_days_board(self):
        board = self.start()
        today = runs("today", seed=11, count=3, presses=12, day=TODAY)
        yesterday = runs("yesterday", seed=12, count=1, presses=12, day=YESTERDAY)
        older = runs("older", seed=13, count=1, presses=12, day="2030-06-13")
        for i, run in enumerate(today):
            status, body = board.post(run, "Day%d" % i, player(i))
            self.assertEqual((status, body["day"]), (200, TODAY), body)
            self.assertIsInstance(body["places"]["day"], int)
        status, body = board.post(yesterday[0], "Late", player(10))
        self.assertEqual((body["day"], body["places"]["day"]), (YESTERDAY, 1))
        status, body = board.post(older[0], "Old", player(11))
        self.assertEqual((body["day"], body["places"]["day"]), (None, None))
        listing = board.board("today", player=player(0))
        self.assertEqual((listing["board"], listing["day"]), ("day", TODAY))
        self.assertEqual(sorted(e["name"] for e in listing["entries"]), ["Day0", "Day1", "Day2"])
        self.assertEqual(listing["you"]["name"], "Day0")
        self.assertEqual(board.board("day/" + TODAY), listing | {"you": None})
        self.assertEqual([e["name"] for e in board.board("day/" + YESTERDAY)["entries"]], ["Late"])
        self.assertEqual(board.board("day/2030-06-13")["entries"], [])
        self.assertEqual(len(board.board("all")["entries"]), 5)
        # Ordered by score, then level, then the earlier post.
        scores = [(-e["score"], -e["level"]) for e in board.board("all")["entries"]]
        self.assertEqual(scores, sorted(scores))
        for bad in ("day/2030-02-30", "day/2030-6-15", "day/today"):
            self.assertEqual(board.request("GET", "/api/boards/" + bad)[0], 404, bad)
        for bad in ("0", "101", "x", ""):
            self.assertEqual(board.request("GET", "/api/boards/all?top=" + bad)[0], 400, bad)

    def test_names_and_secrets_are_checked_and_escaped(self):
        refused = os.path.join(self.dir, "refused")
        with open(refused, "w") as f:
            f.write("# the host's list\nAdmin\nmoderator\n")
        board = self.start("--refused-names", refused)
        run = corpus_run(PATHS, "unsteered-walks-1.txt")
        bad_names = ["", "   ", "a" * 17, "bell\x07", "tab\there", "nul\x00", "del\x7f", "c1\u0085",
                     "\u202eevil", "rl\u200fmark", "\u2066iso", "zero\u200bwidth", "bom\ufeff",
                     "line\u2028sep", "ADMIN", "Moderator"]
        for name in bad_names:
            status, body = board.post(run, name, player(1))
            self.assertEqual(status, 400, repr(name))
            self.assertIn("error", body)
        bad_bytes = b'{"run":"' + run.encode() + b'","name":"\xff\xfe","player":"' + player(1).encode() + b'"}'
        self.assertEqual(board.request("POST", "/api/runs", bad_bytes)[0], 400)
        for secret in ("short", "x" * 65, "has space in it here", "semi;colon;;;;;;;;;"):
            self.assertEqual(board.post(run, "Fine", secret)[0], 400, secret)
        self.assertEqual(board.board("all")["entries"], [])
        # Printable names of 16 characters of any script are taken, and
        # come back quoted so no page can run them.
        for i, name in enumerate(["<b>&amp;</b>", "Zoë", "日本語の名前", "a" * 16, "émoji 🐞"]):
            self.assertEqual(board.post(runs("names", seed=40, count=5)[i], name, player(20 + i))[0], 200, name)
        names = sorted(e["name"] for e in board.board("all")["entries"])
        self.assertEqual(names, sorted(["<b>&amp;</b>", "Zoë", "日本語の名前", "a" * 16, "émoji 🐞"]))
        raw = socket.create_connection((board.host, board.port), PATIENCE)
        raw.sendall(b"GET /api/boards/all HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        text = b""
        while chunk := raw.recv(65536):
            text += chunk
        raw.close()
        self.assertIn(b"\\u003cb\\u003e\\u0026amp;\\u003c/b\\u003e", text)
        self.assertNotIn(b"<b>", text)
        self.assertEqual(board.request("GET", "/api/boards/all", headers={"X-Crawlway-Player": "bad"})[0], 400)

    def test_bodies_headers_and_requests_are_bounded(self):
        board = self.start("--timeout", "2")
        run = corpus_run(PATHS, "unsteered-walks-1.txt")
        for body in ("not json", "[]", '{"run":"x"}', '{"run":1,"name":"a","player":"b"}',
                     '{"run":"a","run":"b","name":"n","player":"' + player(1) + '"}'):
            status, _, answer = board.request("POST", "/api/runs", body)
            self.assertEqual(status, 400, body)
            self.assertIn("error", answer)

        def raw(data):
            """What the board answers to bytes sent as they are, up to its close."""
            s = socket.create_connection((board.host, board.port), PATIENCE)
            s.settimeout(PATIENCE)
            try:
                s.sendall(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
            text = b""
            try:
                while chunk := s.recv(65536):
                    text += chunk
            except ConnectionResetError:
                pass
            s.close()
            return text

        self.assertTrue(raw(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n")
                        .startswith(b"HTTP/1.1 413 "))
        big = b'{"run":"' + b"A" * 300000 + b'"}'
        self.assertTrue(raw(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(big) + big)
                        .startswith(b"HTTP/1.1 413 "))
        self.assertTrue(raw(b"GET /api/health HTTP/1.1\r\nX-Big: " + b"y" * 20000 + b"\r\n\r\n")
                        .startswith(b"HTTP/1.1 431 "))
        self.assertTrue(raw(b"POST /api/runs HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                        .startswith(b"HTTP/1.1 501 "))
        self.assertTrue(raw(b"GET /api/health HTTP/2.0\r\n\r\n").startswith(b"HTTP/1.1 505 "))
        self.assertTrue(raw(b"GARBAGE\r\n\r\n").startswith(b"HTTP/1.1 400 "))
        # A slow client: half a request, then nothing. The board's answer,
        # then its close, are the signs waited for.
        slow = raw(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"run\":")
        self.assertTrue(slow.startswith(b"HTTP/1.1 408 "), slow)
        self.assertTrue(raw(b"GET /api/heal").startswith(b"HTTP/1.1 408 "))
        # Keep-alive: two requests on one connection.
        two = raw(b"GET /api/health HTTP/1.1\r\nHost: x\r\n\r\nGET /api/health HTTP/1.1\r\nHost: x\r\n"
                  b"Connection: close\r\n\r\n")
        self.assertEqual(two.count(b"HTTP/1.1 200 OK"), 2)
        self.assertEqual(board.post(run, "Still", player(1))[0], 200)

    def test_requests_per_address_are_limited(self):
        board = self.start("--rate", "5")
        statuses = [board.request("GET", "/api/boards/all")[0] for _ in range(5)]
        self.assertEqual(statuses, [200] * 5)
        status, headers, body = board.request("GET", "/api/boards/all")
        self.assertEqual((status, body), (429, {"error": "Too many requests from your address; try again in a minute."}))
        self.assertEqual(headers["retry-after"], "60")
        self.assertEqual(board.post(corpus_run(PATHS, "unsteered-walks-1.txt"), "A", player(1))[0], 429)
        # Behind a trusted proxy, its client's address counts, not the proxy's.
        proxied = self.start("--rate", "2", "--proxy", "127.0.0.1")
        for client in ("192.0.2.1", "192.0.2.2"):
            got = [proxied.request("GET", "/api/boards/all", headers={"X-Real-IP": client})[0] for _ in range(3)]
            self.assertEqual(got, [200, 200, 429], client)
        got = proxied.request("GET", "/api/boards/all", headers={"X-Forwarded-For": "1.2.3.4, 192.0.2.3"})[0]
        self.assertEqual(got, 200)

    def test_only_configured_origins_are_allowed(self):
        board = self.start("--origin", "https://a.example")
        run = corpus_run(PATHS, "unsteered-walks-1.txt")
        status, headers, _ = board.request("GET", "/api/boards/all", headers={"Origin": "https://a.example"})
        self.assertEqual((status, headers.get("access-control-allow-origin")), (200, "https://a.example"))
        status, headers, _ = board.request("GET", "/api/boards/all", headers={"Origin": "https://b.example"})
        self.assertNotIn("access-control-allow-origin", headers)
        status, headers, _ = board.request("OPTIONS", "/api/runs", headers={
            "Origin": "https://a.example", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type"})
        self.assertEqual(status, 204)
        self.assertIn("X-Crawlway-Player", headers["access-control-allow-headers"])
        self.assertIn("POST", headers["access-control-allow-methods"])
        self.assertEqual(board.request("OPTIONS", "/api/runs", headers={"Origin": "https://b.example"})[0], 403)
        self.assertEqual(board.post(run, "Foreign", player(1), headers={"Origin": "https://b.example"})[0], 403)
        self.assertEqual(board.board("all")["entries"], [])
        self.assertEqual(board.post(run, "Allowed", player(1), headers={"Origin": "https://a.example"})[0], 200)
        # With no origin configured: same origin only, no CORS headers at all.
        plain = self.start()
        status, headers, _ = plain.request("GET", "/api/boards/all", headers={"Origin": "https://a.example"})
        self.assertNotIn("access-control-allow-origin", headers)
        self.assertEqual(plain.request("OPTIONS", "/api/runs", headers={"Origin": "https://a.example"})[0], 403)
        same = {"Origin": "http://%s:%d" % (plain.host, plain.port)}
        self.assertEqual(plain.post(run, "Same", player(1), headers=same)[0], 200)

    def test_moderation_hides_entries_and_names(self):
        board = self.start()
        made = runs("moderation", seed=70, count=3)
        ids = []
        for i, (run, name) in enumerate(zip(made, ["Keep", "Rude", "Other"])):
            ids.append(board.post(run, name, player(i))[1]["entry"])
        done = self.command("hide-entry", ids[2])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.command("hide-entry", "0123456789abcdef").returncode, 1)
        done = self.command("hide-name", "RUDE")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([e["name"] for e in board.board("all")["entries"]], ["Keep"])
        self.assertEqual(board.board("all", player=player(0))["you"]["place"], 1)
        self.assertEqual(board.request("GET", "/api/entries/%s/run" % ids[1])[0], 404)
        self.assertIsNone(board.board("all", player=player(1))["you"])
        status, body = board.post(runs("moderation2", seed=80, count=1)[0], "rude", player(5))
        self.assertEqual(status, 400, body)

    def test_secrets_never_reach_the_log_or_the_database(self):
        board = self.start()
        secret = "Very-Secret_0123456789"
        self.assertEqual(board.post(corpus_run(PATHS, "unsteered-walks-1.txt"), "Shh", secret)[0], 200)
        board.board("all", player=secret)
        self.assertEqual(board.stop(), 0)
        with open(self.log) as f:
            log = f.read()
        self.assertIn("POST /api/runs 200", log)
        self.assertNotIn(secret, log)
        self.assertNotIn(secret, self.database_dump())

    def test_kill_during_a_stream_of_posts_loses_no_answered_post(self):
        made = runs("stream", seed=1000, count=90)
        board = self.start("--quiet")
        answered, lock, next_run = [], threading.Lock(), iter(range(len(made)))

        def poster():
            while True:
                with lock:
                    i = next(next_run, None)
                if i is None:
                    return
                try:
                    status, body = board.post(made[i], "P%d" % i, player(i))
                except (OSError, ValueError):
                    return
                if status == 200:
                    with lock:
                        answered.append(body["entry"])
                        if len(answered) == 30:
                            board.process.kill()

        threads = [threading.Thread(target=poster) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(PATIENCE)
        board.kill()
        self.assertGreaterEqual(len(answered), 30)
        again = self.start()
        listing = [e["entry"] for e in again.board("all")["entries"]]
        self.assertEqual(len(listing), len(set(listing)))
        self.assertLessEqual(set(answered), set(listing))
        # Posts under way when it died may have been committed unanswered:
        # at most one a client.
        self.assertLessEqual(len(listing), len(answered) + len(threads))
        for entry in answered:
            self.assertEqual(again.request("GET", "/api/entries/%s/run" % entry)[0], 200)
