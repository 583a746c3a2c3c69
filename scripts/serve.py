#!/usr/bin/python3
"""The browser version and a board on this machine, in one command (`make
serve`): takes 127.0.0.1:PORT first, starts crawlway-board on 127.0.0.1 with
its state in STATE, waits until it answers, then serves SITE on PORT and
passes /api/ to the board, as the nginx site of the crawlway-web package
does, so that the page finds the board at its own origin: its board.json is
answered here as {"board": "/"}, whatever the folder holds. Ctrl-C (or
SIGTERM) stops both; a board that stops by itself stops this server too, with
a sentence and status 1, and the board never outlives it.

  serve.py [--board-may-stop] SITE BOARD DATA STATE [PORT [BOARD_PORT]]
  serve.py --check PORT      only says whether PORT is free (status 1 if not)

PORT 0 takes a free port; the first line printed names the page's address,
then the board's and its process. --board-may-stop, for the browser tests
that stop the board under an open page and start one again on BOARD_PORT,
keeps the page served when the board ends.
"""
import ctypes
import errno
import functools
import http.client
import http.server
import os
import signal
import socket
import subprocess
import sys
import threading
import time

# What passes between the browser and the board, both ways; the rest of a
# request's headers (cookies among them) stays here.
ASKED = ("Content-Type", "Content-Length", "X-Crawlway-Player", "Accept")
ANSWERED = ("Content-Type", "Content-Length", "Retry-After", "Cache-Control")
# The page's setting that turns its board on: the board at the page's origin.
BOARD_SETTING = b'{"board": "/"}\n'


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def __init__(self, *args, board, **kwargs):
        self.board = board
        super().__init__(*args, **kwargs)

    def end_headers(self):
        # Every visit asks whether the page changed, as docs/web.md asks of a host.
        if not self.path.startswith("/api/"):
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def answer(self, status, kind, data):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        headers = {name: self.headers[name] for name in ASKED if name in self.headers}
        headers["X-Forwarded-For"] = self.client_address[0]
        connection = http.client.HTTPConnection("127.0.0.1", self.board, timeout=30)
        try:
            connection.request(self.command, self.path, body, headers)
            answer = connection.getresponse()
            data = answer.read()
        except OSError:
            # The board gone: the page says the board is unavailable.
            return self.answer(503, "application/json",
                               b'{"error":"The board is unavailable; try again later."}')
        finally:
            connection.close()
        self.send_response(answer.status)
        for name in ANSWERED:
            if name != "Content-Length" and answer.getheader(name):
                self.send_header(name, answer.getheader(name))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.startswith("/api/"):
            return self.forward()
        if self.path.split("?")[0] == "/board.json":
            return self.answer(200, "application/json", BOARD_SETTING)
        super().do_GET()

    def do_POST(self):
        if self.path.startswith("/api/"):
            return self.forward()
        self.send_error(405)

    def log_message(self, *args):
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def page_server(port, handler):
    """The page's server on 127.0.0.1:PORT; a port another program holds ends
    this script with the one sentence that says what to do."""
    try:
        return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            raise
        sys.exit("Port %d of 127.0.0.1 is taken by another program: choose a free one with"
                 " SERVE_PORT, as in `make serve SERVE_PORT=%d`." % (port, port + 1))


def board_answers(port, process, stopping, seconds=60):
    """Waits for the board's health to say ok; false when it stopped, never
    answered, or this script was told to stop meanwhile."""
    deadline = time.time() + seconds
    while time.time() < deadline and process.poll() is None and not stopping.is_set():
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            connection.request("GET", "/api/health")
            if connection.getresponse().status == 200:
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def end_with_parent():
    """Run in the board's process before it starts: the kernel stops it when
    this script ends, however it ends (SIGKILL included), and a Ctrl-C at the
    terminal reaches this script alone, which then stops the board."""
    os.setsid()
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def how_it_ended(status):
    return "signal %d" % -status if status < 0 else "status %d" % status


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        page_server(int(sys.argv[2]), http.server.BaseHTTPRequestHandler).server_close()
        return
    args = sys.argv[1:]
    may_stop = args[:1] == ["--board-may-stop"]
    if may_stop:
        args = args[1:]
    if len(args) not in (4, 5, 6):
        sys.exit(__doc__)
    site, board, data, state = args[:4]
    port = int(args[4]) if len(args) > 4 else 8000
    board_port = int(args[5]) if len(args) > 5 else free_port()
    server = page_server(port, functools.partial(Handler, directory=site, board=board_port))
    os.makedirs(state, exist_ok=True)
    process = subprocess.Popen([os.path.abspath(board), "--listen", "127.0.0.1:%d" % board_port,
                                "--state-dir", os.path.abspath(state),
                                "--data", os.path.abspath(data)], preexec_fn=end_with_parent)
    stopping = threading.Event()

    # Ctrl-C as SIGTERM, also where the shell that started it in the
    # background told it to ignore SIGINT; set before the first line is
    # printed, so that a signal sent on reading it is taken.
    def stop(*_):
        stopping.set()
        threading.Thread(target=server.shutdown).start()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_board():
        # Reaps the board as it ends; an end nobody asked for ends the serving.
        process.wait()
        if not stopping.is_set() and not may_stop:
            server.shutdown()

    try:
        if not board_answers(board_port, process, stopping):
            if stopping.is_set():
                return
            sys.exit("The board did not answer on 127.0.0.1:%d%s." % (
                board_port, "" if process.poll() is None else
                " and ended with " + how_it_ended(process.returncode)))
        threading.Thread(target=watch_board, daemon=True).start()
        print("Crawlway: http://127.0.0.1:%d/ (its board: http://127.0.0.1:%d/, process %d,"
              " state in %s)" % (server.server_port, board_port, process.pid, state), flush=True)
        server.serve_forever()
        if not stopping.is_set():
            sys.exit("The board (process %d) ended with %s, so the page's server stopped too:"
                     " its log is above." % (process.pid, how_it_ended(process.wait())))
    finally:
        stopping.set()
        server.server_close()
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


if __name__ == "__main__":
    main()
