"""The page's covers in a table of window sizes, from 320 x 240 up, in
landscape and portrait, with a keyboard and by touch: a first visit's cover
(two choices), a returning player's with a board (four, and again with "How
to play" opened), and a link's. On each, every line and button of the cover
starts inside the game's screen and is either in view or reached by
scrolling the cover; the screen fits the window's width; the key line or
the on-screen buttons cover none of the screen, and the key line is in the
window or the page scrolls to it."""
import json

from driver import Browser, CompressedHandler, check, serve
from runs import link_text

# (width, height, device pixel ratio, touch)
WINDOWS = [(320, 240, 1, False), (480, 320, 1, False), (640, 480, 1, False),
           (800, 600, 1, False), (1280, 757, 1, False), (1366, 768, 1, False),
           (1920, 1080, 1, False), (320, 480, 1, False), (768, 1024, 1, False),
           (360, 640, 3, True), (390, 844, 3, True), (844, 390, 3, True), (1024, 768, 2, True)]

RUN = "fuzz/corpus/run/quit-combination-1.txt"


def kept():
    """Keeps a run in the page's storage, as a returning player's."""
    return ("localStorage.setItem('crawlway-runs', JSON.stringify({best: {text: '#run=%s',"
            " level: 1, score: 16, when: Date.now()}}))" % link_text(RUN))

# What is wrong with the cover shown, as a list of sentences.
CHECK = """(() => {
  const problems = [];
  const cover = [...document.querySelectorAll('.cover')].find(c => !c.hidden);
  if (!cover) return ['no cover shown'];
  const box = cover.getBoundingClientRect();
  const name = e => e.id ? '#' + e.id : e.tagName.toLowerCase() + ' ' +
                    JSON.stringify(e.textContent.trim().slice(0, 24));
  const items = [...cover.querySelectorAll('h1, h2, p, button, summary, li, #loading')]
      .filter(e => e.checkVisibility({visibilityProperty: true}));
  if (box.left < -0.5 || box.right > innerWidth + 0.5)
    problems.push('the screen, ' + box.left + ' to ' + box.right + ', is wider than the window');
  cover.scrollTop = 0;
  const scrolls = getComputedStyle(cover).overflowY === 'auto' &&
                  cover.scrollHeight > cover.clientHeight;
  for (const e of items) {
    const r = e.getBoundingClientRect();
    if (r.top < box.top - 0.5) problems.push(name(e) + ' starts ' + (box.top - r.top) +
                                             ' px above the screen');
    if (r.left < box.left - 0.5 || r.right > box.right + 0.5)
      problems.push(name(e) + ' is wider than the screen');
    if (r.bottom > box.bottom + 0.5 && !scrolls) problems.push(name(e) + ' is cut off below');
  }
  if (scrolls) {
    cover.scrollTop = cover.scrollHeight;
    const last = items[items.length - 1].getBoundingClientRect();
    if (last.bottom > box.bottom + 0.5) problems.push('scrolled to its end, the cover hides its last line');
    cover.scrollTop = 0;
  }
  const screen = document.getElementById('screen').getBoundingClientRect();
  const overlaps = r => r.width && r.height && r.left < screen.right - 0.5 &&
      r.right > screen.left + 0.5 && r.top < screen.bottom - 0.5 && r.bottom > screen.top + 0.5;
  for (const id of ['keys', 'pad', 'face', 'system']) {
    const e = document.getElementById(id);
    if (!e.getClientRects().length || getComputedStyle(e).display === 'none') continue;
    const r = e.getBoundingClientRect();
    if (overlaps(r)) problems.push('#' + id + ' covers the screen');
    if (id === 'keys') {
      const main = document.querySelector('main');
      const reachable = getComputedStyle(main).overflowY === 'auto' &&
                        main.scrollHeight >= r.bottom + main.scrollTop - 0.5;
      if (r.bottom > innerHeight + 0.5 && !reachable) problems.push('the key line is cut off');
    }
  }
  return {problems: problems, scrolls: scrolls, choices: [...cover.querySelectorAll('.choices button')]
          .filter(b => !b.hidden).length};
})()"""


class BoardHealth(CompressedHandler):
    """The site, its setting naming a board at its own origin (as make serve
    and the nginx site answer it), and a board's health that says it
    answers: the board's buttons show, and nothing else of a board is asked
    for."""

    def do_GET(self):
        if self.path.split("?")[0] in ("/api/health", "/board.json"):
            body = b'{"ok":true}' if self.path.startswith("/api/") else b'{"board": "/"}'
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


def walk(browser, url, state, setup=None, after=None):
    browser.call("Page.navigate", url="about:blank")
    browser.wait("location.href === 'about:blank'", 10, "no blank page")
    if setup:
        browser.call("Page.navigate", url=url.split("#")[0])
        browser.wait("typeof play !== 'undefined' && !play.disabled", 60, "the page did not load")
        browser.eval(setup)
        browser.call("Page.navigate", url="about:blank")
        browser.wait("location.href === 'about:blank'", 10, "no blank page")
    browser.call("Page.navigate", url=url)
    browser.wait("typeof play !== 'undefined' && !play.disabled && "
                 "!!document.documentElement.dataset.board", 60, "the page did not load")
    if after:
        browser.eval(after)
    shown = {}
    for width, height, ratio, touch in WINDOWS:
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                     deviceScaleFactor=ratio, mobile=touch)
        browser.wait("innerWidth === %d && innerHeight === %d" % (width, height), 10,
                     "the window did not become %d x %d" % (width, height))
        browser.eval("crawlway.setTouch(%s)" % json.dumps(touch))
        # Laid out again on the resize event, which comes in a task of its own.
        browser.eval("new Promise(r => requestAnimationFrame(() => setTimeout(() => r(true))))")
        found = browser.eval(CHECK)
        where = "%s in %d x %d%s" % (state, width, height, " by touch" if touch else "")
        check(not found["problems"], "%s: %s" % (where, "; ".join(found["problems"])))
        shown["%dx%d" % (width, height)] = "scrolls" if found["scrolls"] else "fits"
    print("%s (%d choices): %s" % (state, found["choices"],
                                    ", ".join("%s %s" % item for item in shown.items())))


def test_windows(site, data):
    plain, board = serve(site), serve(site, BoardHealth)
    browser = Browser()
    try:
        first = "http://127.0.0.1:%d/" % plain.server_port
        url = "http://127.0.0.1:%d/" % board.server_port
        walk(browser, first, "a first visit's cover")
        walk(browser, url, "a returning player's cover with a board", kept())
        check(browser.eval("[...start.querySelectorAll('.choices button')]"
                           ".filter(b => !b.hidden).length") == 4,
              "the returning player's cover does not offer four choices")
        walk(browser, url, "the same with \"How to play\" open",
             after="document.getElementById('how-to-play').open = true")
        walk(browser, url + "#run=" + link_text(RUN),
             "a link's cover")
        check(not browser.problems, "the console reported:\n  " + "\n  ".join(browser.problems))
    finally:
        browser.close()
        plain.shutdown()
        board.shutdown()
