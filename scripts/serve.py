#!/usr/bin/python3
"""The browser version and a board on this machine, in one command (`make
serve`): starts crawlway-board on 127.0.0.1 with its state in STATE, waits
until it answers, then serves SITE on 127.0.0.1:PORT and passes /api/ to the
board, as the nginx example in docs/web.md does, so that the page finds the
board at its own origin. Ctrl-C (or SIGTERM) stops both.

  serve.py SITE BOARD DATA STATE [PORT [BOARD_PORT]]

PORT 0 takes a free port; the first line printed names the page's address,
then the board's and its process.
"""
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
            data = b'{"error":"The board is unavailable; try again later."}'
            self.send_response(503)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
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


def board_answers(port, process, seconds=60):
    """Waits for the board's health to say ok; false when it stopped or
    never answered."""
    deadline = time.time() + seconds
    while time.time() < deadline and process.poll() is None:
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            connection.request("GET", "/api/health")
            if connection.getresponse().status == 200:
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def main():
    if len(sys.argv) not in (5, 6, 7):
        sys.exit(__doc__)
    site, board, data, state = sys.argv[1:5]
    port = int(sys.argv[5]) if len(sys.argv) > 5 else 8000
    board_port = int(sys.argv[6]) if len(sys.argv) > 6 else free_port()
    os.makedirs(state, exist_ok=True)
    process = subprocess.Popen([os.path.abspath(board), "--listen", "127.0.0.1:%d" % board_port,
                                "--state-dir", os.path.abspath(state),
                                "--data", os.path.abspath(data)])
    try:
        if not board_answers(board_port, process):
            sys.exit("serve.py: the board did not answer on 127.0.0.1:%d" % board_port)
        handler = functools.partial(Handler, directory=site, board=board_port)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        print("Crawlway: http://127.0.0.1:%d/ (its board: http://127.0.0.1:%d/, process %d,"
              " state in %s)" % (server.server_port, board_port, process.pid, state), flush=True)
        signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
        server.server_close()
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
