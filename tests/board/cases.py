"""The board's API cases, run by tests/board/suite.py on each database."""
import http.client
import json
import os
import resource
import select
import socket
import subprocess
import tempfile
import threading
import time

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


def raise_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))


def result_of(run):
    """(level, score) a run claims, as crawlway_pace reads it."""
    out = subprocess.run([PATHS.pace], input=run + "\n", capture_output=True, text=True, check=True)
    fields = out.stdout.split()
    return int(fields[fields.index("level") + 1]), int(fields[fields.index("score") + 1])


def vary(kind, run):
    """The run changed as a copier would: see tests/board/MakeRuns.cpp."""
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    out = subprocess.run([PATHS.make_runs, "--vary", kind], input=run + "\n", cwd=PATHS.data, env=env,
                         check=True, capture_output=True, text=True)
    return out.stdout.strip()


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
        low, high = sorted(runs("places", seed=50, count=2, presses=10), key=lambda r: result_of(r)[1])
        status, body = board.post(low, "Low", player(1))
        self.assertEqual(status, 200, body)
        level, score = result_of(low)
        self.assertEqual(body["sentence"], "Verified: level %d, score %d" % (level, score))
        self.assertEqual((body["verified"], body["level"], body["score"], body["day"], body["held"]),
                         (True, level, score, None, False))
        self.assertEqual(body["places"], {"day": None, "all": 1})
        status, body = board.post(high, "High", player(2))
        self.assertEqual((status, body["places"]["all"]), (200, 1))
        high_entry = body["entry"]
        listing = board.board("all", player=player(1))
        self.assertEqual([(e["place"], e["name"]) for e in listing["entries"]], [(1, "High"), (2, "Low")])
        self.assertEqual((listing["board"], listing["day"]), ("all", None))
        self.assertEqual(listing["you"]["place"], 2)
        self.assertEqual(board.board("all", top=1)["entries"][0]["entry"], high_entry)
        self.assertIsNone(board.board("all")["you"])
        # The entry's run is the run posted in its reduced form: it plays the
        # same game, and reduces to itself.
        status, _, entry = board.request("GET", "/api/entries/%s/run" % high_entry)
        self.assertEqual(status, 200)
        self.assertEqual((entry["name"], entry["level"], entry["score"]), ("High",) + result_of(high))
        self.assertEqual(result_of(entry["run"]), result_of(high))
        self.assertEqual(board.post(entry["run"], "High", player(2))[1]["entry"], high_entry)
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
        low = corpus_run(PATHS, "unsteered-walks-1.txt")
        high = max(runs("best", seed=60, count=3, presses=10), key=lambda r: result_of(r)[1])
        first = board.post(low, "Ann", player(1))[1]
        again = board.post(low, "Ann", player(1))[1]
        self.assertEqual(first["entry"], again["entry"])
        # Another player posting it: still one entry, the first poster's,
        # and nothing for the second.
        status, stolen = board.post(low, "Bob", player(2))
        self.assertEqual((status, stolen["copy"], stolen["entry"]), (409, True, first["entry"]))
        self.assertEqual(stolen["sentence"], "This game is already on the board as Ann's entry: "
                                             "a game has one entry, its first poster's.")
        self.assertEqual([e["name"] for e in board.board("all")["entries"]], ["Ann"])
        self.assertIsNone(board.board("all", player=player(2))["you"])
        # Better, then worse again: the best stays the player's one entry,
        # and the worse run is not kept.
        self.assertEqual(board.post(high, "Ann", player(1))[0], 200)
        status, worse = board.post(corpus_run(PATHS, "touch-game-1.txt"), "Ann", player(1))
        self.assertEqual((status, worse["entry"]), (200, None))
        self.assertTrue(worse["sentence"].endswith(". Your entry stays: it is as good or better."))
        entries = board.board("all")["entries"]
        self.assertEqual([(e["name"], e["score"]) for e in entries], [("Ann", result_of(high)[1])])
        self.assertEqual(self.stored_runs(), 1)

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
        # What the board refuses, whole requests in one piece each.
        for request, status in (
                (b"POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501),
                (b"GET /api/health HTTP/2.0\r\n\r\n", 505),
                (b"GET /api/health HTTP/1.1\r\nConnection: close\r\n\r\n", 400),
                (b"GET /api/health HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400),
                (b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400),
                (b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400),
                (b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: +2\r\n\r\n{}", 400),
                (b"GET /api/health HTTP/1.1\r\nHost: x\x01y\r\n\r\n", 400),
                (b"GET /api/health HTTP/1.1\r\nHost : x\r\n\r\n", 400),
                (b"GET /api/health HTTP/1.1\r\nHost: x\r\nX-Big: " + b"y" * 9000 + b"\r\n\r\n", 431)):
            answer = raw(request)
            self.assertTrue(answer.startswith(b"HTTP/1.1 %d " % status), (request[:60], answer[:80]))
        # A request line that is not one is closed on, unanswered or 400.
        garbage = raw(b"GARBAGE\r\n\r\n")
        self.assertTrue(garbage == b"" or garbage.startswith(b"HTTP/1.1 400 "), garbage)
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
        # Behind a trusted proxy: the last address of X-Forwarded-For, the
        # one the proxy appended; X-Real-IP and what the client wrote before
        # are its own text, and move nothing.
        proxied = self.start("--rate", "2", "--proxy", "127.0.0.1")

        def statuses(*forwarded, real=None):
            got = []
            for value in forwarded:
                headers = {"X-Forwarded-For": value}
                if real:
                    headers["X-Real-IP"] = real + str(len(got))
                got.append(proxied.request("GET", "/api/boards/all", headers=headers)[0])
            return got

        for name, forwarded, real, expected in (
                ("one address", ["192.0.2.1"] * 3, None, [200, 200, 429]),
                ("forged first addresses", ["9.9.9.1, 192.0.2.2", "9.9.9.2, 192.0.2.2", "192.0.2.2"], None,
                 [200, 200, 429]),
                ("X-Real-IP changing", ["192.0.2.3"] * 3, "10.0.0.", [200, 200, 429]),
                ("one IPv6 /64", ["2001:db8::1", "2001:db8::2", "2001:db8::ffff:3"], None, [200, 200, 429]),
                ("the next /64", ["2001:db8:0:1::1"], None, [200]),
                ("free text", ["x" * 200, "y" * 300, "z"], None, [200, 200, 429])):
            self.assertEqual(statuses(*forwarded, real=real), expected, name)
        # Free text counted as the proxy's own address: nothing new is kept.
        self.assertEqual(statuses("192.0.2.4"), [200])
        self.assertNotIn("xxx", "".join(proxied.lines))

    def test_a_flood_of_connections_from_one_address_leaves_another_served(self):
        raise_file_limit(4096)
        board = self.start("--connections-per-address", "8", "--timeout", "3", "--quiet")
        run = corpus_run(PATHS, "unsteered-walks-1.txt")

        def connect(source):
            s = socket.socket()
            s.settimeout(PATIENCE)
            s.bind((source, 0))
            s.connect((board.host, board.port))
            return s

        # 8 keep-alive connections asking for health, 300 more idle: those
        # past 8 are closed unanswered, the 8 keep answering.
        held = [connect("127.0.0.1") for _ in range(8)]
        for s in held:
            s.sendall(b"GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 200 "))
        flood = [connect("127.0.0.1") for _ in range(300)]
        for s in flood:
            try:
                self.assertEqual(s.recv(4096), b"")
            except ConnectionResetError:
                pass
            s.close()
        # The same from 127.0.0.2, another address: served, posts included.
        honest = http.client.HTTPConnection(board.host, board.port, timeout=PATIENCE,
                                            source_address=("127.0.0.2", 0))
        honest.request("POST", "/api/runs", body=json.dumps({"run": run, "name": "Honest", "player": player(1)}),
                       headers={"Host": "x"})
        self.assertEqual(honest.getresponse().status, 200)
        honest.close()
        # Slow drips from the first address: a byte every tenth of a second,
        # well within any wait for a next byte, yet the whole request is
        # late. Each is told 408, the sign waited for.
        request = b"GET /api/health HTTP/1.1\r\nX-Pad: " + b"p" * 4000
        answers, sent = {}, 0
        while len(answers) < len(held) and sent < len(request):
            for s in held:
                if s not in answers:
                    s.sendall(request[sent:sent + 1])
            sent += 1
            ready = select.select([s for s in held if s not in answers], [], [], 0.1)[0]
            for s in ready:
                answers[s] = s.recv(4096)
        self.assertEqual(len(answers), len(held))
        for s, answer in answers.items():
            self.assertTrue(answer.startswith(b"HTTP/1.1 408 "), answer)
            s.close()
        # Their places are free again once the board has closed its ends,
        # which it may do a moment after the client saw them close.
        deadline = time.monotonic() + PATIENCE
        while True:
            again = connect("127.0.0.1")
            try:
                again.sendall(b"GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                answer = again.recv(4096)
            except (ConnectionResetError, BrokenPipeError):
                answer = b""
            again.close()
            if answer or time.monotonic() > deadline:
                break
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 "), answer)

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

    def test_a_copy_gets_no_entry_and_no_place(self):
        board = self.start()
        game = corpus_run(PATHS, "ten-levels-1.txt")
        honest = corpus_run(PATHS, "touch-game-1.txt")
        first = board.post(game, "Maker", player(1))[1]
        mine = board.post(honest, "Toucher", player(3))[1]
        # Each way of copying, by another player: the first game held for
        # review, the other placed.
        copies = [("the link as it is", game, first),
                  ("held bits of unread buttons", vary("held", game), first),
                  ("taps of unread buttons, over 100 KB of them", vary("unread", game), first),
                  ("a pause with a turn pressed in it", vary("paused", game), first),
                  ("cut short in its last level by a quit", vary("quit", game), first),
                  ("a placed game, its link as it is", honest, mine),
                  ("a placed game with held bits", vary("held", honest), mine),
                  ("a placed game with unread taps", vary("unread", honest), mine),
                  ("a placed game with a pause", vary("paused", honest), mine)]
        before = self.stored_runs()
        for way, copy, original in copies:
            status, body = board.post(copy, "Copier", player(2))
            self.assertEqual((status, body.get("copy"), body.get("entry")), (409, True, original["entry"]),
                             (way, body))
            self.assertEqual(body["places"], {"day": None, "all": None}, way)
        self.assertIsNone(board.board("all", player=player(2))["you"])
        self.assertNotIn("Copier", [e["name"] for e in board.board("all")["entries"]])
        self.assertEqual(self.stored_runs(), before)
        # The first poster's own changed copy is their game still: one entry.
        self.assertEqual(board.post(vary("held", honest), "Toucher", player(3))[1]["entry"], mine["entry"])

    def test_look_alike_and_blank_names_are_refused(self):
        board = self.start()
        made = runs("alike", seed=90, count=4)
        self.assertEqual(board.post(made[0], "Cheater", player(1))[0], 200)
        self.assertEqual(board.post(made[1], "Anna", player(2))[0], 200)
        self.assertEqual(self.command("hide-name", "Cheater").returncode, 0)
        refused = {
            "Cheater ": 400, " Cheater": 400, "Cheater\u00a0": 400, "CHEATER": 400,
            "\uff23\uff48\uff45\uff41\uff54\uff45\uff52": 400,  # full width
            "\u0421heater": 400,                                   # Cyrillic Es
            "Ch\u0435ater": 400,                                   # Cyrillic ie
            "\u0410nna": 409, "ANNA": 409, "Anna\u3000": 409,
            "\u2800\u2800\u2800": 400, "\u205f": 400, "\u202f": 400, "\u3164": 400,
            "a" + "\u0301" * 15: 400, "\u0301a": 400,
            "a\u00adb": 400, "a\u200bb": 400, "a\u200cb": 400, "a\u200db": 400, "a\u2060b": 400,
            "a\u2061b": 400, "a\u180eb": 400, "a\ufeffb": 400, "a\u061cb": 400, "a\u034fb": 400,
            "a\u115fb": 400, "a\ufe0fb": 400, "a\U000e0041b": 400, "a\u2002b": 400,
            "a\ue000b": 400, "a\U0010fffdb": 400, "a\u0378b": 400,
        }
        for name, status in refused.items():
            got, body = board.post(made[2], name, player(3))
            self.assertEqual(got, status, (repr(name), body))
            self.assertIn("error", body)
        # Vietnamese takes two marks on one letter; a look-alike of no one's
        # name is anyone's.
        self.assertEqual(board.post(made[2], "Vi\u1ec7t", player(3))[0], 200)
        self.assertEqual(board.post(made[3], "  Bo\u00a0 ", player(4))[1]["entry"] is not None, True)
        self.assertIn("Bo", [e["name"] for e in board.board("all")["entries"]])

    def test_places_agree_after_every_moderation_command(self):
        board = self.start()
        made = runs("moderated", seed=100, count=5, presses=10)
        names = ["M%d" % i for i in range(len(made))]
        ids = [board.post(run, name, player(i))[1]["entry"] for i, (run, name) in enumerate(zip(made, names))]
        held = board.post(corpus_run(PATHS, "ten-levels-1.txt"), "Finder", player(9))[1]
        self.assertTrue(held["held"])
        extra = runs("moderated-extra", seed=120, count=4, presses=10)
        steps = [("hide-entry", ids[1]), ("hide-name", "m3"), ("approve", held["entry"]), ("hide-entry", ids[0])]
        for n, (command, argument) in enumerate(steps):
            done = self.command(command, argument)
            self.assertEqual(done.returncode, 0, done.stderr)
            listing = board.board("all")["entries"]
            self.assertEqual([e["place"] for e in listing], expected_places(listing), command)
            by_entry = {e["entry"]: e["place"] for e in listing}
            for i in range(10):
                you = board.board("all", player=player(i))["you"]
                if you:
                    self.assertEqual(you["place"], by_entry[you["entry"]], (command, i))
            # A new post's places are the list's.
            status, body = board.post(extra[n % len(extra)], "New%d" % n, player(20 + n))
            self.assertEqual(status, 200, body)
            listing = board.board("all")["entries"]
            self.assertEqual(body["places"]["all"], {e["entry"]: e["place"] for e in listing}[body["entry"]])
            self.assertEqual([e["place"] for e in listing], expected_places(listing), command)
        self.assertIn("Finder", [e["name"] for e in board.board("all")["entries"]])
        self.assertNotIn("M3", [e["name"] for e in board.board("all")["entries"]])

    def test_an_open_days_runs_are_watched_by_their_player_alone(self):
        board = self.start()
        run = runs("open", seed=130, count=1, presses=12, day=TODAY)[0]
        entry = board.post(run, "Today", player(1))[1]["entry"]
        path = "/api/entries/%s/run" % entry
        listing = board.board("today", player=player(2))["entries"]
        self.assertEqual([(e["name"], e["place"]) for e in listing], [("Today", 1)])
        for who in (None, player(2)):
            status, _, body = board.request("GET", path, headers={"X-Crawlway-Player": who} if who else {})
            self.assertEqual((status, body), (403, {"error": "This game can be watched once its day's board "
                                                              "closes, on 2030-06-17."}))
        self.assertEqual(board.request("GET", path, headers={"X-Crawlway-Player": player(1)})[0], 200)
        board.kill()
        for day, status in (("2030-06-16", 403), ("2030-06-17", 200)):
            later = self.start("--today", day)
            self.assertEqual(later.request("GET", path, headers={"X-Crawlway-Player": player(2)})[0], status, day)
            later.kill()

    def test_machines_runs_are_held_reported_and_reviewed(self):
        board = self.start()
        finder = corpus_run(PATHS, "ten-levels-1.txt")
        status, body = board.post(finder, "Fast", player(1))
        self.assertEqual((status, body["held"], body["places"]), (200, True, {"day": None, "all": None}))
        self.assertEqual(body["sentence"], "Verified: level 11, score 2362. It is held for the board's host to "
                                           "review, not placed: in 118 frames its input presses more than one "
                                           "button, as no hand does.")
        self.assertEqual(board.board("all")["entries"], [])
        self.assertIsNone(board.board("all", player=player(1))["you"])
        # Watched by its player alone until placed.
        path = "/api/entries/%s/run" % body["entry"]
        self.assertEqual(board.request("GET", path)[0], 404)
        self.assertEqual(board.request("GET", path, headers={"X-Crawlway-Player": player(1)})[0], 200)
        honest = board.post(corpus_run(PATHS, "touch-game-1.txt"), "Hand", player(2))[1]
        self.assertFalse(honest["held"])
        report = "/api/entries/%s/report" % honest["entry"]
        answers = [board.request("POST", report, "", headers={"X-Crawlway-Player": player(3)})
                   for _ in range(2)]
        self.assertEqual([(a[0], a[2]["reported"]) for a in answers], [(200, True), (200, True)])
        self.assertEqual(answers[1][2]["sentence"], "You have reported this game already.")
        self.assertEqual(board.request("POST", report, "")[0], 400)
        self.assertEqual(board.request("GET", report)[0], 405)
        self.assertEqual(board.request("POST", "/api/entries/0123456789abcdef/report", "",
                                       headers={"X-Crawlway-Player": player(3)})[0], 404)
        # Reports from one address are bounded, whoever sends them.
        statuses = [board.request("POST", report, "", headers={"X-Crawlway-Player": player(100 + i)})[0]
                    for i in range(20)]
        self.assertEqual(statuses, [200] * 19 + [429])
        review = self.command("review")
        self.assertEqual(review.returncode, 0, review.stderr)
        lines = review.stdout.splitlines()
        self.assertEqual(lines[0], "%s  Fast  level 11, score 2362, held (approve or hide-entry)" % body["entry"])
        self.assertTrue(lines[1].startswith("  #run="), lines[1])
        self.assertEqual(lines[2], "%s  Hand  level %d, score %d, reported 20 times"
                         % ((honest["entry"],) + result_of(corpus_run(PATHS, "touch-game-1.txt"))))
        self.assertEqual(self.command("approve", honest["entry"]).returncode, 1)
        self.assertEqual(self.command("approve", body["entry"]).returncode, 0)
        self.assertEqual([e["name"] for e in board.board("all")["entries"]][0], "Fast")
        self.assertEqual(board.request("GET", path)[0], 200)

    def test_only_what_places_is_stored_and_a_day_is_bounded(self):
        board = self.start("--day-quota", "3")
        junk = vary("unread", corpus_run(PATHS, "touch-game-1.txt"))
        self.assertGreater(len(junk), 100000)
        first = board.post(corpus_run(PATHS, "unsteered-walks-1.txt"), "First", player(1))[1]
        # Junk worse than the player's entry: answered, and nothing kept.
        before = self.stored_runs()
        status, body = board.post(junk, "First", player(1))
        self.assertEqual((status, body["entry"]), (200, None))
        self.assertEqual(self.stored_runs(), before)
        # A new player's junk places: it is kept in its reduced form.
        other = corpus_run(PATHS, "unsteered-walks-2.txt")
        entry = board.post(vary("unread", other), "Second", player(2))[1]["entry"]
        stored = board.request("GET", "/api/entries/%s/run" % entry)[2]["run"]
        self.assertLess(len(stored), 100)
        self.assertIsNotNone(first["entry"])
        # The address's quota of three runs a day is spent.
        status, body = board.post(corpus_run(PATHS, "quit-combination-1.txt"), "Third", player(3))
        self.assertEqual(status, 200, body)
        status, body = board.post(runs("quota", seed=140, count=1)[0], "Fourth", player(4))
        self.assertEqual((status, body), (429, {"error": "This board takes no more runs from you today; "
                                                         "try again tomorrow."}))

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
