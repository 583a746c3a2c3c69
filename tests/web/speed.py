"""The browser version's benchmark: measured and printed, never judged."""
import os
import time

from driver import Browser, CompressedHandler, QuietHandler, check, serve
from runs import verification_speed
from screen import *

# --- the speed benchmark (measured and printed, never judged) ---------------


def renderer_cpu_seconds(root):
    """User and system time of each renderer process under a Chromium, by
    process: other browsers on the machine are not counted."""
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                renderer = b"--type=renderer" in f.read()
        except OSError:
            continue
        stats[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]), renderer)
    family, grew = {root}, True
    while grew:
        grew = False
        for pid, (parent, _, _) in stats.items():
            if parent in family and pid not in family:
                family.add(pid)
                grew = True
    return {pid: stats[pid][1] / os.sysconf("SC_CLK_TCK")
            for pid in family if pid in stats and stats[pid][2]}


def cpu_share(browser, seconds):
    """The browser's renderers' share of one core over an interval, by /proc
    (those alive at both ends), and the page's own main-thread share by
    Chromium's TaskDuration."""
    def task():
        metrics = browser.call("Performance.getMetrics")["metrics"]
        return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

    cpu, busy, start = renderer_cpu_seconds(browser.process.pid), task(), time.time()
    time.sleep(seconds)
    elapsed = time.time() - start
    now = renderer_cpu_seconds(browser.process.pid)
    used = sum(now[pid] - cpu[pid] for pid in now if pid in cpu)
    return used / elapsed, (task() - busy) / elapsed


# The moments the game clears its screen for a frame, on the canvas it draws on.
FRAME_CLOCK = """(() => { const g = Module.canvas.getContext('2d'), fill = g.fillRect;
    window.frameTimes = []; g.fillRect = function (x, y, w, h) {
      if (w === 320 && h === 240) frameTimes.push(performance.now());
      return fill.apply(this, arguments); }; })()"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def time_to_ready(site, compressed):
    """Seconds from navigation to "Click to play" on a 9 Mbit/s line with
    40 ms latency, on a first visit (no cache, no service worker), and the
    bytes that crossed the line."""
    server = serve(site, CompressedHandler if compressed else QuietHandler)
    browser = Browser()
    try:
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", cacheDisabled=True)
        browser.call("Network.setBypassServiceWorker", bypass=True)
        rate = 9e6 / 8
        browser.call("Network.emulateNetworkConditions", offline=False, latency=40,
                     downloadThroughput=rate, uploadThroughput=rate)
        browser.call("Page.navigate", url="http://127.0.0.1:%d/" % server.server_port)
        browser.wait("typeof play !== 'undefined' && !play.disabled", 120,
                     "no \"Click to play\" on the slow line")
        # The page marks the moment itself; before it did, the poll's moment.
        ready = browser.eval("""(() => { const m = performance.getEntriesByName('ready');
            return (m.length ? m[0].startTime : performance.now()) / 1000; })()""")
        moved = browser.eval("""performance.getEntriesByType('navigation').concat(
            performance.getEntriesByType('resource')).reduce((n, e) => n + e.transferSize, 0)""")
        arrived = browser.eval("""Math.max(...performance.getEntriesByType('resource')
            .filter(e => /crawlway\\.[0-9a-f]{16}\\.(data|wasm|js)$/.test(e.name)).map(e => e.responseEnd)) / 1000""")
        browser.call("Page.navigate", url="about:blank")
        return ready, moved, arrived
    finally:
        browser.close()
        server.shutdown()


def floor(seconds):
    """The renderers' share of a core for a page that only shows a picture
    like the game's at the game's pace (floor.html): what play and pause
    cost beyond showing their frames is the game's own."""
    server = serve(os.path.dirname(os.path.abspath(__file__)))
    browser = Browser()
    try:
        browser.call("Performance.enable")
        browser.call("Page.navigate", url="http://127.0.0.1:%d/floor.html" % server.server_port)
        browser.wait("typeof framesShown !== 'undefined' && framesShown > 30", 30,
                     "the floor page showed no frames")
        before = browser.eval("framesShown")
        renderer, page = cpu_share(browser, seconds)
        print("floor (a 320 x 240 picture, a sprite's part changed, handed to a canvas every"
              " 16 ms): renderers %.1f%% of a core, the page's main thread %.1f%%; %d frames" %
              (100 * renderer, 100 * page, browser.eval("framesShown") - before))
    finally:
        browser.close()
        server.shutdown()


def speed(site, seconds):
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    for compressed in (False, True):
        runs = sorted(time_to_ready(site, compressed) for _ in range(3))
        print("ready on 9 Mbit/s, 40 ms, %s: %s s (median %.2f s, its files all in by %.2f s),"
              " %d bytes transferred" % (
                  "gzip-precompressed files" if compressed else "files as built",
                  " ".join("%.2f" % r[0] for r in runs), runs[1][0], runs[1][2], runs[1][1]))

    verification_speed(site)
    floor(seconds)
    server = serve(site)
    browser = Browser()
    url = "http://127.0.0.1:%d/index.html" % server.server_port
    try:
        browser.call("Performance.enable")
        start_game(browser, url)
        time.sleep(1)
        renderer, page = cpu_share(browser, seconds)
        print("menu: renderers %.1f%% of a core, the page's main thread %.1f%%" %
              (100 * renderer, 100 * page))

        # What the game shows is read from its own canvas: once a game is
        # over the page lays the offer to share it over the screen.
        def menu_now():
            return menu_shown_any(canvas_picture(browser))

        # The beetle walks unsteered and may lose the level while play is
        # measured; then the menu's frames would be counted as play's, so
        # play is measured again in a new game.
        browser.eval(FRAME_CLOCK)
        for attempt in range(1, 4):
            browser.key("Enter")
            browser.eval("frameTimes.length = 0")
            renderer, page = cpu_share(browser, seconds)
            times = browser.eval("frameTimes")
            lost = menu_now()
            if not lost:
                break
            print("play: the level was lost while measured (game %d of 3)%s" %
                  (attempt, "; a new game" if attempt < 3 else ""))
        gaps = [b - a for a, b in zip(times, times[1:])]
        check(len(gaps) > 10, "only %d frames drawn in play" % len(times))
        print("play%s: renderers %.1f%% of a core, the page's main thread %.1f%%; %d frames,"
              " interval median %.1f ms, 95th percentile %.1f ms, longest %.1f ms" %
              (" (with the menu after the level was lost)" if lost else "",
               100 * renderer, 100 * page, len(times), percentile(gaps, 0.5),
               percentile(gaps, 0.95), max(gaps)))

        # The same for the pause, of a game under way: in the menu, P would
        # start one. The game tells the page when it is played (the body's
        # class "playing"); lost just before P, the level would leave the
        # menu measured instead.
        for attempt in range(3):
            if menu_now():
                browser.key("Enter")
                browser.wait("document.body.classList.contains('playing')", 30,
                             "Enter in the menu started no game")
            browser.key("p")
            browser.wait("!document.body.classList.contains('playing')", 30,
                         "P did not pause the game")
            if not menu_now():
                break
            print("pause: the level was lost before P; a new game")
        check(not menu_now(), "the menu shows where the pause should: %s" %
              describe(canvas_picture(browser)))
        browser.eval("frameTimes.length = 0")
        renderer, page = cpu_share(browser, seconds)
        print("pause: renderers %.1f%% of a core, the page's main thread %.1f%%; %d frames"
              " drawn, the menu %s at the end" % (100 * renderer, 100 * page,
                                                  browser.eval("frameTimes.length"),
                                                  "shown" if menu_now() else "not shown"))

        browser.key("p")
        cover = browser.call("Target.createTarget", url="about:blank")["targetId"]
        try:
            browser.wait("document.visibilityState === 'hidden'", 10,
                         "the page was not hidden behind a new tab")
            time.sleep(1)
            renderer, page = cpu_share(browser, seconds)
            print("hidden behind another tab: renderers %.1f%% of a core, the page's main"
                  " thread %.1f%%" % (100 * renderer, 100 * page))
        finally:
            browser.call("Target.closeTarget", targetId=cover)
        print("load average after: %s" % open("/proc/loadavg").read().split()[:3])
    finally:
        browser.close()
        server.shutdown()
