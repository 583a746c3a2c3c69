"""The browser test's means: a static file server that sends what a real one
should, and a headless Chromium driven over the DevTools protocol
(python3-websocket) that keeps every problem its console reports."""
import base64
import functools
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import websocket
from PIL import Image

WINDOW = (1000, 940)  # the page gets about 1000 x 800 of it


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- a static file server and a browser ------------------------------------


# The game's files as Site.cmake names them, by their content's hash.
HASHED = re.compile(r"/crawlway\.[0-9a-f]{16}\.(js|wasm|data)$")
IMMUTABLE = "public, max-age=31536000, immutable"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Sends the headers docs/web.md asks of a real server: the game's files,
    named by their hash, are kept for good; everything else (the page, the
    worker, the manifest) is asked after on every visit, so that a new build
    is found."""
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".webmanifest": "application/manifest+json"})

    def send_response(self, code, message=None):
        super().send_response(code, message)
        # Only for what was found, as nginx's add_header and Apache's Header
        # set do: a file missing now may be there on the next visit.
        if code < 400:
            hashed = HASHED.search(urllib.parse.urlsplit(self.path).path)
            self.send_header("Cache-Control", IMMUTABLE if hashed else "no-cache")

    def log_message(self, *args):
        pass


class CompressedHandler(QuietHandler):
    """Serves FILE.gz in place of FILE, with its own type, to a browser that
    takes gzip: the precompressed files a real server should send."""

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")  # "/" is the page, compressed too
        packed = path + ".gz"
        if (not os.path.isfile(path) or not os.path.isfile(packed) or
                "gzip" not in self.headers.get("Accept-Encoding", "")):
            return super().send_head()
        f = open(packed, "rb")
        stamp = os.fstat(f.fileno())
        modified = self.date_time_string(int(os.stat(path).st_mtime))
        if self.headers.get("If-Modified-Since") == modified:
            f.close()
            self.send_response(304)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", modified)
        self.send_header("Content-Length", str(stamp.st_size))
        self.end_headers()
        return f


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closed while a file was on its way is no fault.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve(folder, handler_class=CompressedHandler):
    handler = functools.partial(handler_class, directory=folder)
    server = QuietServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Browser:
    """Chromium headless, as root and in a closed network: without the
    background-networking flags its own connections are refused and logged."""

    def __init__(self, *flags):
        self.profile = tempfile.mkdtemp(prefix="crawlway-chromium-")
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--mute-audio",
             "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
             "--window-size=%d,%d" % WINDOW] + list(flags) + ["about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # A browser that fails to come up is no one's to close: stopped here.
        try:
            port = None
            for line in self.process.stderr:
                found = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
                if found:
                    port = found.group(1)
                    break
            check(port, "Chromium did not open its DevTools port")
            # Keep reading, so a chatty browser never blocks on a full pipe.
            threading.Thread(target=self.process.stderr.read, daemon=True).start()
            with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port) as answer:
                pages = [t for t in json.load(answer) if t["type"] == "page"]
            check(pages, "Chromium has no page")
            self.port, self.problems, self.workers = port, [], {}
            self.attach(pages[0]["id"])
        except BaseException:
            self.stop()
            raise

    def attach(self, target):
        """Drives the tab `target`."""
        self.target = target
        self.socket = websocket.create_connection(
            "ws://127.0.0.1:%s/devtools/page/%s" % (self.port, target),
            suppress_origin=True, timeout=60)
        self.next_id = 0
        for domain in ("Runtime", "Log", "Page"):
            self.call(domain + ".enable")

    def only_a_new_tab(self):
        """Opens a new, empty tab and closes the one driven so far, as a
        player closes every tab of a page and opens another; drives the new one."""
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.call("Target.closeTarget", targetId=self.target)
        self.socket.close()
        self.attach(target)

    def close(self):
        self.socket.close()
        self.stop()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def note(self, message):
        """Keeps every exception, error and warning that reaches the console,
        and the service workers' versions as the browser reports them."""
        method, params = message.get("method"), message.get("params", {})
        if method == "ServiceWorker.workerVersionUpdated":
            self.workers.update((v["versionId"], v) for v in params["versions"])
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.problems.append("exception: " + details.get("exception", {}).get(
                "description", details.get("text", "")))
        elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert", "warning"):
            self.problems.append("console.%s: %s" % (params["type"], " ".join(
                str(a.get("value", a.get("description", ""))) for a in params["args"])))
        elif method == "Log.entryAdded" and params["entry"]["level"] in ("error", "warning"):
            self.problems.append("log: " + params["entry"]["text"])

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.note(message)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait(self, expression, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.eval(expression):
                return
            time.sleep(0.2)
        raise Failure("%s within %d s" % (what, seconds))

    def screenshot(self, clip=None):
        """The page, or the (x, y, width, height) part of it in CSS pixels."""
        options = {"clip": dict(zip(("x", "y", "width", "height"), clip), scale=1)} if clip else {}
        data = self.call("Page.captureScreenshot", format="png", **options)["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    # Key codes as a keyboard sends them; the browser's SDL reads keyCode.
    KEYS = {"Enter": 13, "Escape": 27, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39,
            "ArrowDown": 40, "p": 80, "z": 90, "x": 88, "c": 67, "q": 81, "w": 87, "Tab": 9}

    def key(self, name):
        self.chord(name)

    def chord(self, *names):
        """Presses the keys in order, holds them all, lets go in reverse. The
        game takes its keys as events, in order, so none needs holding for a
        time; whoever presses waits for what the keys do."""
        steps = [("rawKeyDown", n) for n in names] + [("keyUp", n) for n in reversed(names)]
        for kind, name in steps:
            code = self.KEYS[name]
            dom_code = name if len(name) > 1 else "Key" + name.upper()
            # Enter types a character too, which activates a focused button.
            text = {"text": "\r"} if name == "Enter" and kind == "rawKeyDown" else {}
            self.call("Input.dispatchKeyEvent", type="keyDown" if text else kind, key=name,
                      code=dom_code, windowsVirtualKeyCode=code, nativeVirtualKeyCode=code,
                      **text)

    def frames_shown(self, count, seconds):
        """Waits in the page until `count` more frames have reached it
        (Module.framesShown), for up to `seconds`; how many did."""
        return self.eval("""new Promise(resolve => {
            const from = Module.framesShown || 0, end = performance.now() + %d;
            (function look() {
              const shown = (Module.framesShown || 0) - from;
              if (shown >= %d || performance.now() > end) resolve(shown);
              else setTimeout(look, 10);
            })(); })""" % (seconds * 1000, count))

    def click(self, selector):
        box = self.eval("(() => { const r = document.querySelector('%s')"
                        ".getBoundingClientRect(); return [r.x + r.width / 2,"
                        " r.y + r.height / 2]; })()" % selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)
