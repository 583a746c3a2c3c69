#!/usr/bin/python3
"""make serve's server (scripts/serve.py) with the real crawlway-board: a
taken port gets one sentence naming SERVE_PORT and status 1, before any board
starts; served, the page's board.json names the board at its own origin and
/api/ reaches the board; a board that dies ends the server with a sentence
and status 1; a server killed outright takes its board with it; SIGTERM,
and SIGINT even where the shell ignores it, end both with status 0.

  serving.py CRAWLWAY-BOARD SOURCE_DIR
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def ended(pid):
    """True once the process is gone or a zombie nobody has reaped yet."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def wait_until(condition, seconds=60):
    deadline = time.time() + seconds
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.05)
    return True


def get(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        return answer.status, answer.read()


class Served:
    """serve.py on a port of its own, its first line read."""

    def __init__(self, serve, site, board, data, work):
        self.state = tempfile.mkdtemp(dir=work)
        self.errors = open(os.path.join(self.state, "errors"), "w+")
        self.process = subprocess.Popen([serve, site, board, data, self.state, "0"],
                                        stdout=subprocess.PIPE, stderr=self.errors, text=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        line = self.process.stdout.readline()
        if not line.startswith("Crawlway: http://"):
            self.process.kill()
            self.process.wait()
            self.errors.seek(0)
            sys.exit("serve.py did not start: %r %s" % (line, self.errors.read()))
        self.url = line.split()[1]
        self.board = int(line.split("process ")[1].split(",")[0])

    def said(self):
        self.errors.seek(0)
        return [line for line in self.errors.read().splitlines() if line]

    def end(self, seconds=60):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not ended(self.board):
            os.kill(self.board, signal.SIGKILL)
        self.errors.close()


def loopback():
    """True where this machine can talk to itself on 127.0.0.1 (a package
    build's network namespace may lack it)."""
    try:
        with socket.socket() as server, socket.socket() as client:
            server.bind(("127.0.0.1", 0))
            server.listen()
            client.connect(server.getsockname())
        return True
    except OSError:
        return False


def main():
    if not loopback():
        print("no network on 127.0.0.1 here: skipped")
        sys.exit(77)
    board, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    serve = os.path.join(source, "scripts", "serve.py")
    data = os.path.join(source, "data")
    work = tempfile.mkdtemp(prefix="crawlway-serving-")
    site = os.path.join(work, "site")
    os.mkdir(site)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write("<!doctype html><title>Crawlway</title>\n")
    with open(os.path.join(site, "board.json"), "w") as f:
        f.write('{"board": false}\n')
    try:
        # A port another program listens on: --check, as make serve asks
        # first, and the server itself.
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            for command in ([serve, "--check", str(port)],
                            [serve, site, board, data, os.path.join(work, "unused"), str(port)]):
                result = subprocess.run(command, capture_output=True, text=True, timeout=60)
                lines = result.stderr.splitlines()
                check(result.returncode == 1 and len(lines) == 1 and "SERVE_PORT" in lines[0]
                      and str(port) in lines[0] and not result.stdout,
                      "%s with port %d taken: status %d, said %r" %
                      (command[1], port, result.returncode, result.stderr))
                print("port taken, %s: status %d, %r" % (command[1], result.returncode, result.stderr))
            check(not os.path.exists(os.path.join(work, "unused")),
                  "with its port taken, serve.py made the board's state folder anyway")
        result = subprocess.run([serve, "--check", str(port)], capture_output=True, timeout=60)
        check(result.returncode == 0, "--check says a free port %d is taken" % port)

        # Served: the page's setting turns the board on, and /api/ reaches it.
        served = Served(serve, site, board, data, work)
        try:
            status, body = get(served.url + "board.json")
            check(status == 200 and json.loads(body) == {"board": "/"},
                  "board.json served as %d %r" % (status, body))
            status, body = get(served.url + "api/health")
            check(status == 200 and json.loads(body).get("ok") is True,
                  "/api/health through serve.py: %d %r" % (status, body))
            # The board dies: the server says so and ends; nothing is left.
            os.kill(served.board, signal.SIGKILL)
            status = served.end()
            said = served.said()
            check(status == 1 and said and "ended with signal 9" in said[-1],
                  "after its board was killed serve.py ended with %s and said %s" % (status, said))
            check(ended(served.board), "the killed board was never reaped")
            print("board killed: serve.py ended with status %s: %r" % (status, said[-1:]))
        finally:
            served.close()

        # The server killed outright: the kernel stops the board too.
        served = Served(serve, site, board, data, work)
        try:
            served.process.kill()
            served.process.wait()
            check(wait_until(lambda: ended(served.board)),
                  "the board (process %d) outlived its killed server" % served.board)
            print("serve.py killed: its board ended too")
        finally:
            served.close()

        # SIGTERM, and Ctrl-C's SIGINT even when started where SIGINT is
        # ignored (in the background): both end, with status 0.
        for name, stop in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT)):
            served = Served(serve, site, board, data, work)
            try:
                served.process.send_signal(stop)
                status = served.end()
                gone = wait_until(lambda: ended(served.board))
                check(status == 0 and gone, "on %s serve.py ended with %s, its board %s" %
                      (name, status, "ended" if gone else "still running"))
                print("%s: serve.py ended with status %s, its board too" % (name, status))
            finally:
                served.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d failure(s)" % len(failures))


if __name__ == "__main__":
    main()
