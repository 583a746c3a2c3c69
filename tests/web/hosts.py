"""The server examples of docs/web.md, nginx's and Apache's, run for real on
this build and held to what the browser test's own server sends: the page
and the worker revalidated, the hashed files kept for good, "/" and every
large file compressed with the right type; then the game loads through each."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from driver import HASHED, IMMUTABLE, Browser, Failure, check
from screen import start_game

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "web.md")
TYPES = {".html": "text/html", ".js": "javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml"}


def example(language):
    with open(DOCS, encoding="utf-8") as f:
        found = re.search(r"```%s\n(.*?)```" % language, f.read(), re.S)
    check(found, "docs/web.md has no %s example" % language)
    return found.group(1)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def nginx(site, work, port):
    server = example("nginx").replace("/srv/crawlway", site)
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write("daemon off;\nmaster_process off;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                "events {}\nhttp {\n include /etc/nginx/mime.types;\n access_log off;\n"
                " server {\n  listen 127.0.0.1:%d;\n%s }\n}\n" % (work, work, port, server))
    return ["nginx", "-p", work, "-c", os.path.join(work, "nginx.conf")]


def apache(site, work, port):
    modules = "/usr/lib/apache2/modules"
    loads = "".join("LoadModule %s_module %s/mod_%s.so\n" % (m, modules, m) for m in (
        "mpm_event", "authz_core", "mime", "dir", "rewrite", "headers"))
    with open(os.path.join(work, "httpd.conf"), "w") as f:
        f.write("%sServerName localhost\nUser nobody\nGroup nogroup\nListen 127.0.0.1:%d\nPidFile %s/httpd.pid\n"
                "ErrorLog %s/error.log\nTypesConfig /etc/mime.types\nDocumentRoot %s\n"
                "<Directory %s>\nRequire all granted\n%s</Directory>\n"
                % (loads, port, work, work, site, site, example("apache")))
    return ["apache2", "-f", os.path.join(work, "httpd.conf"), "-DFOREGROUND"]


def get(url, compressed=True):
    request = urllib.request.Request(url, headers={"Accept-Encoding": "gzip"} if compressed else {})
    try:
        with urllib.request.urlopen(request) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, b""


def headers_as_asked(site, base, name):
    """Each file as docs/web.md asks: its type, its caching, gzip where a copy
    exists (and "/" as the page's)."""
    for path in ["", "index.html", "sw.js", "manifest.webmanifest", "crawlway.svg"] + [
            n for n in os.listdir(site) if HASHED.search("/" + n) and not n.endswith(".gz")]:
        status, headers, body = get(base + path)
        file = path or "index.html"
        check(status == 200, "%s: /%s answered %d" % (name, path, status))
        with open(os.path.join(site, file), "rb") as f:
            whole = f.read()
        packed = os.path.exists(os.path.join(site, file + ".gz"))
        check(not packed or headers.get("Content-Encoding") == "gzip",
              "%s: /%s is not sent compressed" % (name, path))
        check((gzip.decompress(body) if packed else body) == whole,
              "%s: /%s is not the file" % (name, path))
        kind = TYPES[os.path.splitext(file)[1]]
        check(kind in headers.get("Content-Type", ""), "%s: /%s is sent as %s, not %s" %
              (name, path, headers.get("Content-Type"), kind))
        caching = IMMUTABLE if HASHED.search("/" + file) else "no-cache"
        check(headers.get("Cache-Control") == caching, "%s: /%s has Cache-Control %r, not %r" %
              (name, path, headers.get("Cache-Control"), caching))
    wasm = next(n for n in os.listdir(site) if n.endswith(".wasm"))
    status, headers, body = get(base + wasm, compressed=False)
    check(status == 200 and "Content-Encoding" not in headers and
          headers.get("Content-Type") == "application/wasm",
          "%s: without gzip the program is not sent as it is, as application/wasm" % name)
    status, headers, body = get(base + "crawlway.0123456789abcdef.data")
    check(status == 404 and headers.get("Cache-Control") != IMMUTABLE,
          "%s: a missing game file answered %d, Cache-Control %r" %
          (name, status, headers.get("Cache-Control")))


def test_hosts(site):
    work = tempfile.mkdtemp(prefix="crawlway-hosts-")
    copy = os.path.join(work, "site")
    shutil.copytree(site, copy)
    os.chmod(work, 0o755)  # Apache's worker reads the site as nobody
    try:
        for name, command in (("nginx", nginx), ("Apache", apache)):
            port = free_port()
            server = subprocess.Popen(command(copy, work, port), stderr=subprocess.PIPE, text=True)
            base = "http://127.0.0.1:%d/" % port
            try:
                deadline = time.time() + 30
                while True:
                    try:
                        get(base)
                        break
                    except OSError:
                        check(server.poll() is None, "%s did not start: %s" %
                              (name, server.stderr.read()))
                        check(time.time() < deadline, "%s did not answer within 30 s" % name)
                        time.sleep(0.2)
                headers_as_asked(copy, base, name)
                browser = Browser()
                try:
                    start_game(browser, base)
                    check(not browser.problems, "%s: the console reported:\n  %s" %
                          (name, "\n  ".join(browser.problems)))
                finally:
                    browser.close()
                print("%s, as docs/web.md configures it: / and every large file compressed with"
                      " its type, the page, worker and manifest revalidated, the hashed files"
                      " immutable, a missing one not; the game loads and shows its menu" % name)
            finally:
                server.terminate()
                try:
                    server.wait(10)
                except subprocess.TimeoutExpired:
                    server.kill()
                    server.wait()
    except Failure:
        path = os.path.join(work, "error.log")
        if os.path.exists(path):
            with open(path) as f:
                print(f.read()[-2000:])
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
