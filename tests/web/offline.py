"""The page installed and played offline."""
import io
import json
import os
import re
import urllib.parse
import urllib.request

from PIL import Image

from driver import Browser, check, serve
from screen import *

# --- installable and offline ------------------------------------------------


def check_manifest(browser):
    """The manifest as Chromium reads it: no errors, and icons of 192 and 512
    pixels that are what they say, plain and maskable, the maskable ones
    opaque with the picture inside the circle a launcher may cut to."""
    answer = browser.call("Page.getAppManifest")
    check(answer.get("url", "").endswith("/manifest.webmanifest"),
          "the page names no manifest: %s" % answer.get("url"))
    check(not answer["errors"], "the manifest has errors: %s" % answer["errors"])
    # Chromium's own reading where it gives one (it leaves out the purpose).
    written = json.loads(answer["data"])
    purposes = {urllib.parse.urljoin(answer["url"], icon["src"]): icon.get("purpose", "any")
                for icon in written["icons"]}
    manifest = answer.get("manifest") or dict(
        written, display="k" + written.get("display", "").capitalize(),
        themeColor=written.get("theme_color"), backgroundColor=written.get("background_color"),
        icons=[dict(icon, url=urllib.parse.urljoin(answer["url"], icon["src"]))
               for icon in written["icons"]])
    check(manifest.get("display") in ("kFullscreen", "kStandalone") and
          manifest.get("name") and written.get("short_name") and
          manifest.get("themeColor") and manifest.get("backgroundColor"),
          "the manifest lacks a name, a display or its colours: %s" % manifest)
    found = set()
    for icon in manifest["icons"]:
        if icon["type"] != "image/png":
            continue
        with urllib.request.urlopen(icon["url"]) as answer_file:
            picture = Image.open(io.BytesIO(answer_file.read())).convert("RGBA")
        size = picture.width
        check(icon["sizes"] == "%dx%d" % picture.size and picture.width == picture.height,
              "%s says %s but is %dx%d" % (icon["url"], icon["sizes"], *picture.size))
        purpose = purposes[icon["url"]]
        if purpose == "maskable":
            ground = picture.getpixel((0, 0))
            outside = [(x, y) for y in range(size) for x in range(size)
                       if picture.getpixel((x, y)) != ground and
                       (x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2 > (0.4 * size) ** 2]
            check(min(p[3] for p in picture.getdata()) == 255, "%s is not opaque" % icon["url"])
            check(not outside, "%s draws outside its safe circle at %s" %
                  (icon["url"], outside[:3]))
            check(len(set(picture.getdata())) > 3, "%s shows no picture" % icon["url"])
        found.add((size, purpose))
    for needed in ((192, "any"), (512, "any"), (512, "maskable")):
        check(needed in found, "no %d pixel %s icon in the manifest: %s" % (*needed, found))
    errors = browser.call("Page.getInstallabilityErrors")["installabilityErrors"]
    check(not errors, "Chromium would not install the page: %s" % errors)
    print("manifest: no errors, display %s, icons %s; installable" %
          (manifest["display"], sorted(found)))


def test_offline(site):
    """One visit, then a reload with the server stopped and the browser
    offline: the page still opens and plays, from this build's cache."""
    server = serve(site)
    browser = Browser()
    base = "http://127.0.0.1:%d/" % server.server_port
    try:
        start_game(browser, base)
        favicon = browser.eval("[...document.querySelectorAll('link[rel=icon]')]"
                               ".map(l => l.href)")
        check(favicon, "no favicon")
        for href in favicon:
            with urllib.request.urlopen(href) as answer:
                head = answer.read(64)
            check(head.startswith(b"\x89PNG") or b"<svg" in head or head.startswith(b"<?xml"),
                  "the favicon %s is no picture: %r" % (href, head))
        check(browser.eval("document.querySelector('meta[name=description]').content"),
              "no meta description")
        loaded = browser.eval("(b => [b.value, b.max])(document.getElementById('loading-bar'))")
        check(loaded[0] == loaded[1] == os.path.getsize(os.path.join(site, browser.eval("build.data"))),
              "the loading bar did not count the data file's bytes: %s" % loaded)
        check_manifest(browser)

        browser.wait("navigator.serviceWorker.ready.then(r => r.active.state === 'activated')",
                     60, "no service worker active")
        caches = browser.eval("""caches.keys().then(names => Promise.all(names.map(n =>
            caches.open(n).then(c => c.keys()).then(k => [n, k.length]))))""")
        check(len(caches) == 1 and re.fullmatch(r"crawlway-[0-9a-f]{16}", caches[0][0]),
              "not one cache named for the build: %s" % caches)
        print("first visit: the service worker keeps %d files in %s" %
              (caches[0][1], caches[0][0]))

        server.shutdown()
        server.server_close()
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0,
                     downloadThroughput=-1, uploadThroughput=-1)
        check(not browser.eval("fetch('%sno-such-file').then(() => true, () => false)" % base),
              "the network still answers")
        browser.problems.clear()  # the refused fetch just now
        shot, game, scale, box = start_game(browser, base)
        check(browser.eval("navigator.serviceWorker.controller !== null"),
              "the reloaded page is not served by the service worker")
        # The sounds, from the cache too, decoded by Web Audio as the game opens them.
        browser.wait("SDL.audios.some(a => a) && SDL.audios.every(a => !a ||"
                     " (a.webAudio && a.webAudio.decodedBuffer))", 30,
                     "the game's sounds were not decoded")
        sounds = browser.eval("SDL.audios.filter(a => a).length")
        browser.key("Enter")
        picture_when(browser, playing,
                     lambda game: "offline, Enter did not start a level: %s" % describe(game))
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
        print("offline, server stopped: the page reloaded from the cache, the menu showed"
              " with its %d sounds decoded, and Enter started a level" % sounds)
    finally:
        browser.close()
        server.shutdown()
