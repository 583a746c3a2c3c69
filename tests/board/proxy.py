"""The board behind Debian's nginx, with the example of packaging/board/ as
it ships but for its ports and folder: the page and the API at one origin,
nginx's limits per address, and the board's key read from what nginx
appends, whatever the player forges."""
import http.client
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import cases
from common import PATIENCE, Board

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "packaging", "board", "nginx.conf")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class BoardBehindNginx(unittest.TestCase):
    def setUp(self):
        if not shutil.which("nginx"):
            self.fail("nginx is not installed (scripts/install-deps.sh board)")
        self.dir = tempfile.mkdtemp(prefix="nginx-", dir=cases.WORK)
        self.board = Board(cases.PATHS, ["--state-dir", self.dir, "--rate", "2", "--proxy", "127.0.0.1",
                                         "--quiet"], os.path.join(self.dir, "board.log"))
        site = os.path.join(self.dir, "site")
        os.mkdir(site)
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write("<!doctype html><title>Crawlway</title>\n")
        self.port = free_port()
        with open(EXAMPLE) as f:
            example = f.read()
        server = re.sub(r"listen \[::\]:80;\n", "", example)
        server = server.replace("listen 80;", "listen 127.0.0.1:%d;" % self.port)
        server = server.replace("root /usr/share/crawlway-web;", "root %s;" % site)
        server = server.replace("http://127.0.0.1:8330", "http://%s" % self.board.address)
        self.assertNotEqual(server, example)
        with open(os.path.join(self.dir, "site.conf"), "w") as f:
            f.write(server)
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write("daemon off;\nmaster_process off;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events {}\nhttp {\n include /etc/nginx/mime.types;\n access_log off;\n"
                    " client_body_temp_path %s/body;\n proxy_temp_path %s/proxy;\n"
                    " include %s/site.conf;\n}\n" % ((self.dir,) * 5))
        self.nginx = subprocess.Popen(["nginx", "-e", os.path.join(self.dir, "error.log"), "-p", self.dir,
                                       "-c", os.path.join(self.dir, "nginx.conf")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Ready once its port answers; a limit, not a wait.
        deadline = time.monotonic() + PATIENCE
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                break
            except OSError:
                if self.nginx.poll() is not None or time.monotonic() > deadline:
                    self.fail("nginx did not start: %s" % self.nginx.stderr.read())
                time.sleep(0.05)

    def tearDown(self):
        self.nginx.terminate()
        self.nginx.wait(PATIENCE)
        self.nginx.stderr.close()
        self.board.kill()

    def get(self, source, path, headers=None, connection=None):
        """(status, content type, body) of a request from `source` through nginx."""
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=PATIENCE,
                                                    source_address=(source, 0))
        connection.request("GET", path, headers=headers or {})
        response = connection.getresponse()
        answer = (response.status, response.getheader("Content-Type"), response.read())
        if own:
            connection.close()
        return answer

    def test_the_page_and_the_board_share_one_origin(self):
        status, kind, body = self.get("127.0.0.2", "/")
        self.assertEqual((status, kind), (200, "text/html"))
        self.assertIn(b"<title>Crawlway</title>", body)
        status, kind, body = self.get("127.0.0.2", "/api/health")
        self.assertEqual((status, kind, body), (200, "application/json", b'{"ok":true}'))

    def test_forged_addresses_do_not_move_the_boards_key(self):
        # Two requests a minute per player (--rate 2), whatever each sends.
        for source in ("127.0.0.2", "127.0.0.3"):
            got = [self.get(source, "/api/boards/all", {"X-Forwarded-For": "198.51.100.%d" % i,
                                                        "X-Real-IP": "203.0.113.%d" % i})[0]
                   for i in range(4)]
            self.assertEqual(got, [200, 200, 429, 429], source)
        # The first player's own next request, forging nothing, is refused.
        self.assertEqual(self.get("127.0.0.2", "/api/boards/all")[0], 429)

    def test_nginx_limits_requests_and_connections_per_address(self):
        # Requests at once: 16 held open with half their body each; the
        # 17th is refused by nginx before the board sees it.
        held = []
        for _ in range(17):
            s = socket.socket()
            s.settimeout(PATIENCE)
            s.bind(("127.0.0.4", 0))
            s.connect(("127.0.0.1", self.port))
            s.sendall(b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{")
            held.append(s)
        # Refused at once, while the 16 still wait for their bodies.
        self.assertTrue(held[-1].recv(4096).startswith(b"HTTP/1.1 429 "))
        for s in held:
            s.close()
        # Requests a minute: the burst of 120, then 429 from nginx (HTML,
        # not the board's JSON), for this address only.
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=PATIENCE,
                                                source_address=("127.0.0.5", 0))
        answers = [self.get(None, "/api/health", connection=connection) for _ in range(200)]
        connection.close()
        refused = [a for a in answers if a[0] == 429]
        self.assertTrue(refused)
        self.assertEqual(refused[0][1], "text/html")
        self.assertEqual(self.get("127.0.0.6", "/api/health")[0], 200)
