"""The real parts the board's suite and load script run: the crawlway-board
binary on a free port, a PostgreSQL server of its own in a temporary folder,
runs made and proved by the game, and a plain HTTP client."""
import glob
import http.client
import json
import os
import pwd
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

# A day fixed for the tests, so that no test meets midnight.
TODAY = "2030-06-15"
YESTERDAY = "2030-06-14"
# Waiting for a sign, never for a time: these are only limits, stretched by
# CRAWLWAY_TEST_TIME_SCALE on a slow machine.
PATIENCE = 60 * float(os.environ.get("CRAWLWAY_TEST_TIME_SCALE", "1"))


class Paths:
    def __init__(self, build, source):
        self.board = os.path.join(build, "crawlway-board")
        self.make_runs = os.path.join(build, "crawlway_board_runs")
        self.pace = os.path.join(build, "crawlway_pace")
        self.data = os.path.join(source, "data")
        self.corpus = os.path.join(source, "fuzz", "corpus", "run")
        self.verifier_header = os.path.join(source, "src", "board", "Verifier.h")


def verify_limits(paths):
    """The longest replay the board takes, (frames, draws), as its header says."""
    with open(paths.verifier_header) as f:
        text = f.read()
    return tuple(int(re.search(r"\b%s = (\d+);" % name, text).group(1))
                 for name in ("VerifyFrameLimit", "VerifyDrawLimit"))


def make_runs(paths, seed, count, presses=10, day=None, forge=False, draws=0, paused=0):
    """Distinct runs' texts, made by the game and proved before they are given."""
    args = [paths.make_runs, "--seed", str(seed), "--count", str(count), "--presses", str(presses),
            "--draws", str(draws), "--paused", str(paused)]
    if day:
        args += ["--day", day]
    if forge:
        args.append("--forge")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    out = subprocess.run(args, cwd=paths.data, env=env, check=True, capture_output=True, text=True)
    return out.stdout.split()


def corpus_run(paths, name):
    with open(os.path.join(paths.corpus, name)) as f:
        return f.read().strip()


class Board:
    """A crawlway-board process, ready once it says where it listens."""

    def __init__(self, paths, args, log, file_size_limit=None):
        self.paths = paths
        self.log_path = log
        self.lines = []
        self.ready = threading.Event()
        self.address = None

        def limits():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        self.process = subprocess.Popen(
            [paths.board, "--listen", "127.0.0.1:0", "--data", paths.data, "--today", TODAY] + args,
            stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True, preexec_fn=limits)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(PATIENCE) or not self.address:
            self.kill()
            raise RuntimeError("crawlway-board did not start:\n" + "".join(self.lines))
        host, port = self.address.rsplit(":", 1)
        self.host, self.port = host, int(port)

    def _read(self):
        with open(self.log_path, "a") as log:
            for line in self.process.stderr:
                self.lines.append(line)
                log.write(line)
                log.flush()
                if "listening on " in line and not self.address:
                    self.address = line.split("listening on ")[1].split(",")[0]
                    self.ready.set()
        self.ready.set()

    def stop(self):
        """SIGTERM, as a service manager stops it; its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(PATIENCE)
        self.reader.join(PATIENCE)
        self.process.stderr.close()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(PATIENCE)
        self.reader.join(PATIENCE)
        self.process.stderr.close()

    def request(self, method, path, body=None, headers=None):
        """(status, headers as a dict of lower-case names, body parsed as JSON or None)."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=PATIENCE)
        try:
            data = json.dumps(body) if isinstance(body, dict) else body
            connection.request(method, path, body=data, headers=headers or {})
            response = connection.getresponse()
            raw = response.read()
            parsed = json.loads(raw) if raw else None
            return response.status, {k.lower(): v for k, v in response.getheaders()}, parsed
        finally:
            connection.close()

    def post(self, run, name, player, headers=None):
        status, _, body = self.request("POST", "/api/runs",
                                       {"run": run, "name": name, "player": player}, headers)
        return status, body

    def board(self, which="all", player=None, top=None):
        path = "/api/boards/" + which + ("?top=%d" % top if top else "")
        status, _, body = self.request("GET", path, headers={"X-Crawlway-Player": player} if player else {})
        assert status == 200, (status, body)
        return body


class Postgres:
    """A PostgreSQL server of its own, on a socket in a temporary folder, run
    as the postgres user when the tests run as root (PostgreSQL refuses root)."""

    def __init__(self, workdir):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not found:
            raise RuntimeError("PostgreSQL is not installed (scripts/install-deps.sh board)")
        self.bin = os.path.dirname(found[-1])
        self.as_user = []
        if os.geteuid() == 0:
            # The postgres user may not enter the checkout (/root is 0700):
            # its folder is in the system's temporary folder instead.
            workdir = None
        self.dir = tempfile.mkdtemp(prefix="board-pg-", dir=workdir)
        self.data = os.path.join(self.dir, "data")
        self.port = 5433
        if os.geteuid() == 0:
            user = pwd.getpwnam("postgres")
            os.chmod(self.dir, 0o755)
            os.chown(self.dir, user.pw_uid, user.pw_gid)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        self._run("initdb", "-D", self.data, "-U", "board", "--auth=trust", "--no-sync")
        self.start()
        self._run("createdb", "-h", self.dir, "-p", str(self.port), "-U", "board", "board")
        self.url = "postgresql:///board?host=%s&port=%d&user=board" % (
            urllib.parse.quote(self.dir, safe=""), self.port)

    def _run(self, tool, *args):
        subprocess.run(self.as_user + [os.path.join(self.bin, tool)] + list(args), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=self.dir)

    def start(self):
        # pg_ctl -w returns once the server takes connections.
        self._run("pg_ctl", "-D", self.data, "-w", "-t", str(int(PATIENCE)), "-l",
                  os.path.join(self.dir, "log"), "start", "-o",
                  "-k %s -p %d -c listen_addresses='' -c max_connections=200" % (self.dir, self.port))

    def stop(self):
        self._run("pg_ctl", "-D", self.data, "-w", "-t", str(int(PATIENCE)), "-m", "fast", "stop")

    def close(self):
        try:
            self.stop()
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)
