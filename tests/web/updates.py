"""One build's files or none: a new build deployed over an old one as hosts
deploy it (half-finished, stale, then whole), with and without the service
worker, and the failed loads the page must put into words.

The second build is made from this build's own linker output, changed in
each of its three files, and put together by web/Site.cmake as a real build
is."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

from driver import Browser, CompressedHandler, Failure, check, serve
from screen import menu_shown, describe, game_picture

# The page's cover, each way it can end up.
READY = "typeof play !== 'undefined' && !play.disabled && !start.hidden"
FAILED = "(cover => cover !== null && !cover.hidden)(document.getElementById('failed'))"


class LiveHandler(CompressedHandler):
    """Serves the live folder; a file named in `stalled` sends its first
    100 kB and then nothing more, as a line that went quiet, until the test
    lets go."""
    stalled = set()
    let_go = threading.Event()

    def send_head(self):
        name = os.path.basename(self.path.split("?")[0])
        if name not in self.stalled:
            return super().send_head()
        with open(self.translate_path(self.path), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:100000])
        self.wfile.flush()
        self.let_go.wait()
        return None


def make_builds(site, game, web):
    """Build A (this one) and build B (its data, program and code each
    changed a little, then assembled by Site.cmake), each in a folder."""
    root = tempfile.mkdtemp(prefix="crawlway-builds-")
    a, b, b_game = (os.path.join(root, name) for name in ("a", "b", "b-game"))
    shutil.copytree(site, a)
    shutil.copytree(game, b_game)
    # A byte of a sound's samples, a custom section at the program's end (which
    # WebAssembly allows and ignores), a comment at the code's end.
    with open(os.path.join(b_game, "crawlway.data"), "r+b") as f:
        f.seek(30000)
        byte = f.read(1)
        f.seek(30000)
        f.write(bytes([byte[0] ^ 1]))
    with open(os.path.join(b_game, "crawlway.wasm"), "ab") as f:
        f.write(b"\x00\x02\x01b")
    with open(os.path.join(b_game, "crawlway.js"), "a") as f:
        f.write("\n// the next build\n")
    shutil.copytree(site, b)
    subprocess.run(["cmake", "-DGAME=" + b_game, "-DWEB=" + web, "-DSITE=" + b, "-P",
                    os.path.join(web, "Site.cmake")], check=True)
    return root, a, b


def build_of(folder):
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        return re.search(r'<meta name="crawlway-build" content="([0-9a-f]+)">', f.read()).group(1)


def game_file(folder, kind):
    """The name of the build's data, program or code: crawlway.HASH.KIND."""
    return next(n for n in os.listdir(folder) if re.fullmatch(r"crawlway\.[0-9a-f]{16}\." + kind, n))


def deploy(build, live, missing=(), replaced=None):
    """Puts a build in the served folder as a host would, all of it or with
    some game files missing or holding other bytes ({name: bytes})."""
    for name in os.listdir(live):
        os.remove(os.path.join(live, name))
    # Each file keeps its build's time, as rsync -a and most uploads keep it:
    # the server tells a changed page by it.
    for name in os.listdir(build):
        if name not in missing and name[:-len(".gz")] not in missing:
            shutil.copy2(os.path.join(build, name), live)
    for name, body in (replaced or {}).items():
        for path in (os.path.join(live, name), os.path.join(live, name + ".gz")):
            if os.path.exists(path):
                os.remove(path)
        with open(os.path.join(live, name), "wb") as f:
            f.write(body)


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def shown_build(browser):
    """The build of the page the browser shows, once it has loaded."""
    deadline = time.time() + 60
    while True:
        try:
            if browser.eval("typeof build !== 'undefined' && (%s || %s)" % (READY, FAILED)):
                return browser.eval("build.id")
        except Failure:
            pass  # between two pages
        check(time.time() < deadline, "the page neither loaded nor said why within 60 s")
        time.sleep(0.2)


def plays(browser, what):
    """The game starts from the page's cover and shows its menu."""
    check(browser.eval(READY), "%s: the page is not ready to play: %s" %
          (what, browser.eval("document.body.innerText")))
    browser.click("#play")
    deadline = time.time() + 15
    while not menu_shown(game_picture(browser, browser.screenshot())[0]):
        check(time.time() < deadline, "%s: no menu after the start: %s" %
              (what, describe(game_picture(browser, browser.screenshot())[0])))
        time.sleep(0.2)


def reload(browser, button=None):
    """Reloads the page, or has the page's button reload it."""
    browser.eval("window.beforeReload = true")
    if button:
        browser.click(button)
    else:
        browser.call("Page.reload")
    deadline = time.time() + 30
    while True:
        try:
            if browser.eval("typeof beforeReload === 'undefined'"):
                return
        except Failure:
            pass  # between two pages
        check(time.time() < deadline, "the page did not reload (%s)" % (button or "by hand"))
        time.sleep(0.2)


def new_worker(browser, known):
    """How the browser's attempts at a new worker ended, by the versions it
    reports beyond `known`: "installed" (one waits) or "refused" (each was
    thrown away). The page is asked to look for one as well, in case the
    browser had not yet."""
    browser.eval("navigator.serviceWorker.getRegistration().then(r => r.update())"
                 ".then(() => true, () => false)")
    deadline = time.time() + 60
    while True:
        fresh = [v["status"] for k, v in browser.workers.items() if k not in known]
        if "installed" in fresh or "activated" in fresh:
            return "installed"
        if fresh and all(status == "redundant" for status in fresh):
            return "refused"
        check(time.time() < deadline, "no new worker ended its install: %s" % fresh)
        browser.eval("new Promise(r => setTimeout(r, 100))")


CACHES = "caches.keys().then(names => names.sort())"


def visit_with_worker(browser, a, base):
    """The first visit, to build A, whose worker then takes charge."""
    browser.call("Page.navigate", url=base)
    check(shown_build(browser) == build_of(a), "the first visit did not show build A")
    browser.wait("navigator.serviceWorker.controller !== null", 60,
                 "build A's worker did not take charge of the page")


def with_worker(a, b, live, base):
    """A visited with its worker; B deployed with A's data under B's data's
    name (a stale copy at the edge), then whole: the page stays A until the
    player takes B from the notice."""
    browser = Browser()
    try:
        visit_with_worker(browser, a, base)
        old_caches = browser.eval(CACHES)
        browser.call("ServiceWorker.enable")
        browser.eval("new Promise(r => setTimeout(r, 100))")
        known = set(browser.workers)

        deploy(b, live, replaced={game_file(b, "data"): read(a, game_file(a, "data"))})
        reload(browser)
        check(shown_build(browser) == build_of(a), "after B's stale deploy the page is not A")
        state = new_worker(browser, known)
        check(state == "refused", "B's worker with a stale data file was %s" % state)
        known = set(browser.workers)
        check(browser.eval(CACHES) == old_caches and browser.eval("update.hidden"),
              "a refused build left caches %s or a notice" % browser.eval(CACHES))
        plays(browser, "build A after B's refused install")
        print("with a worker: B served with A's data under B's name was refused by B's"
              " worker; the page stayed A and plays, with A's cache alone")

        deploy(b, live)
        reload(browser)
        check(shown_build(browser) == build_of(a), "after B's whole deploy the first reload is not A")
        state = new_worker(browser, known)
        check(state == "installed", "B's worker was %s with all of B served" % state)
        browser.wait("!update.hidden", 30, "no notice of the new version")
        reload(browser)
        check(shown_build(browser) == build_of(a), "the second reload switched builds by itself")
        browser.wait("!update.hidden", 30, "no notice of the new version after a reload")
        print("with a worker: all of B deployed; two reloads stay on A, each saying"
              " \"A new version is ready\"")

        reload(browser, "#update-now")
        check(shown_build(browser) == build_of(b), "the notice's button did not bring B")
        browser.wait("navigator.serviceWorker.controller !== null", 30, "B's worker is not in charge")
        browser.wait("caches.keys().then(n => n.length === 1 && n[0] !== %r)" % old_caches[0], 30,
                     "A's cache was not deleted once B took over")
        plays(browser, "build B from the notice")
        check(not [p for p in browser.problems if p.startswith("exception")],
              "exceptions: %s" % browser.problems)
        print("with a worker: one tap on the notice brought B, which plays; A's cache is gone")
    finally:
        browser.close()


def every_tab_closed(a, b, live, base):
    """A visited with its worker, B deployed whole and waiting: once every tab
    of A is closed, the page opened again is B."""
    deploy(a, live)
    browser = Browser()
    try:
        visit_with_worker(browser, a, base)
        deploy(b, live)
        reload(browser)
        check(shown_build(browser) == build_of(a), "the reload after B's deploy is not A")
        browser.wait("!update.hidden", 30, "no notice of the new version")
        browser.only_a_new_tab()
        # The browser hands over to B once A has no page left, in its own time.
        browser.call("ServiceWorker.enable")
        deadline = time.time() + 30
        while True:
            states = [v["status"] for v in browser.workers.values()]
            if "activated" in states and "installed" not in states and "activating" not in states:
                break
            check(time.time() < deadline, "B's worker did not take over: %s" % states)
            browser.eval("new Promise(r => setTimeout(r, 100))")
        browser.call("Page.navigate", url=base)
        check(shown_build(browser) == build_of(b), "with every tab of A closed, the page opened"
              " again is not B")
        plays(browser, "build B after every tab of A closed")
        print("with a worker: every tab of A closed and the page opened again: B, which plays")
    finally:
        browser.close()


def without_worker(a, b, live, port):
    """On a plain http:// address of a home network there is no worker and
    no crypto.subtle: the page checks its files itself, finds a new build by
    asking for the page, and says so when a half-finished upload lacks a file."""
    browser = Browser("--host-resolver-rules=MAP crawlway.home 127.0.0.1")
    base = "http://crawlway.home:%d/" % port
    try:
        deploy(a, live)
        browser.call("Page.navigate", url=base)
        check(shown_build(browser) == build_of(a), "the first visit did not show build A")
        check(browser.eval("!('serviceWorker' in navigator) && !(window.crypto && crypto.subtle)"),
              "the home network's address is a secure context after all")
        plays(browser, "build A at home")

        b_data = game_file(b, "data")
        deploy(b, live, missing=(b_data,))
        browser.eval("crawlway.lookForUpdate()")
        browser.wait("!update.hidden", 30, "no notice of the new version on the home network")
        check(browser.eval("build.id") == build_of(a), "the page switched builds by itself")
        reload(browser, "#update-now")
        check(shown_build(browser) == build_of(b), "the notice's button did not load B's page")
        browser.wait(FAILED, 30, "B's page without its data hung")
        said = browser.eval("document.getElementById('failed-text').textContent")
        check("404" in said, "B's missing data was told as %r" % said)
        print("home network: B's page found by asking the server; with B's data not yet"
              " uploaded the page says %r" % said)

        deploy(b, live)
        reload(browser, "#reload")
        check(shown_build(browser) == build_of(b), "Reload did not bring B")
        plays(browser, "build B at home after Reload")
        print("home network: the upload done, Reload brought B, checked without crypto.subtle,"
              " and it plays")
    finally:
        browser.close()


def failed_loads(a, b, live, base):
    """Each failure in its own sentence, and Reload fetching afresh what the
    browser may have kept (a hashed file is kept for good) once it is put right."""
    data, wasm = game_file(a, "data"), game_file(a, "wasm")
    whole = read(a, data)
    cases = (
        ("a 404 for the program", dict(missing=(wasm,)), "answered 404"),
        ("a data file cut short", dict(replaced={data: whole[:len(whole) // 2]}),
         "arrived incomplete"),
        ("another build's data file", dict(replaced={data: read(b, game_file(b, "data"))}),
         "belongs to another version"),
    )
    for what, fault, sentence in cases:
        browser = Browser()
        try:
            deploy(a, live, **fault)
            browser.call("Page.navigate", url=base)
            browser.wait(FAILED, 60, "%s: the page hung" % what)
            said = browser.eval("document.getElementById('failed-text').textContent")
            check(sentence in said, "%s: the page says %r" % (what, said))
            check(browser.eval("document.activeElement.id") == "reload",
                  "%s: Reload does not have the focus" % what)
            deploy(a, live)
            reload(browser, "#reload")
            check(shown_build(browser) == build_of(a), "%s: Reload did not bring A" % what)
            plays(browser, "after %s and Reload" % what)
            check(not [p for p in browser.problems if p.startswith("exception")],
                  "%s: exceptions: %s" % (what, browser.problems))
            print("%s: the page says %r; once the server is put right, Reload fetches it"
                  " afresh and the game plays" % (what, said))
        finally:
            browser.close()

    # A download that goes quiet: the page gives up on it after its time
    # without a byte, and says so.
    browser = Browser()
    try:
        deploy(a, live)
        LiveHandler.stalled.add(data)
        browser.call("Page.navigate", url=base)
        browser.wait(FAILED, 90, "a stalled data download left the page waiting")
        said = browser.eval("document.getElementById('failed-text').textContent")
        check("stopped arriving" in said, "a stalled data download: the page says %r" % said)
        LiveHandler.stalled.clear()
        reload(browser, "#reload")
        check(shown_build(browser) == build_of(a), "after a stall, Reload did not bring A")
        plays(browser, "after a stall and Reload")
        print("a data download that went quiet after 100 kB: the page says %r; Reload plays" % said)
    finally:
        LiveHandler.stalled.clear()
        browser.close()

    # The game itself failing to start: here, without its font.
    browser = Browser()
    try:
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=
                     "FontFace.prototype.load = () => Promise.reject(new Error('no fonts here'))")
        browser.call("Page.navigate", url=base)
        browser.wait(FAILED, 60, "without its font the page hung")
        said = browser.eval("document.getElementById('failed-text').textContent")
        check("could not start" in said and "arial.ttf" in said,
              "without its font the page says %r" % said)
        print("a game that cannot start: the page says %r" % said)
    finally:
        browser.close()


def test_updates(site, game, web):
    root, a, b = make_builds(site, game, web)
    live = os.path.join(root, "live")
    os.makedirs(live)
    server = serve(live, LiveHandler)
    base = "http://127.0.0.1:%d/" % server.server_port
    try:
        check(build_of(a) != build_of(b) and
              all(game_file(a, kind) != game_file(b, kind) for kind in ("js", "wasm", "data")),
              "builds A and B do not differ in every game file")
        deploy(a, live)
        failed_loads(a, b, live, base)
        deploy(a, live)
        with_worker(a, b, live, base)
        every_tab_closed(a, b, live, base)
        without_worker(a, b, live, server.server_port)
    finally:
        LiveHandler.let_go.set()
        server.shutdown()
        shutil.rmtree(root, ignore_errors=True)
