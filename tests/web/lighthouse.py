"""Lighthouse on the page, a benchmark and not a test: the four categories'
scores and the loading figures, on a phone (Lighthouse's mobile emulation,
its slow 4G and slowed processor) and on a desktop, with the site served as
docs/web.md asks (compressed, with its cache headers). It prints; it judges
nothing, since the figures move with the machine's load."""
import json
import os
import subprocess
import tempfile

from driver import serve

FIGURES = (("first-contentful-paint", "first paint"), ("largest-contentful-paint", "largest paint"),
           ("total-blocking-time", "blocking"), ("cumulative-layout-shift", "layout shift"),
           ("speed-index", "speed index"))


def lighthouse(site, tools, runs=3):
    print("load average before: %s" % open("/proc/loadavg").read().split()[:3])
    server = serve(site)
    url = "http://127.0.0.1:%d/" % server.server_port
    program = os.path.join(tools, "node_modules", ".bin", "lighthouse")
    try:
        for device, options in (("mobile", []), ("desktop", ["--preset=desktop"])):
            for run in range(runs):
                with tempfile.TemporaryDirectory(prefix="crawlway-lighthouse-") as folder:
                    report = os.path.join(folder, "report.json")
                    subprocess.run(
                        [program, url, "--quiet", "--output=json", "--output-path=" + report,
                         "--chrome-flags=--headless --no-sandbox --disable-gpu"] + options,
                        check=True, env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"))
                    with open(report) as f:
                        result = json.load(f)
                scores = " ".join("%s %d" % (c["title"].lower(), round(100 * c["score"]))
                                  for c in result["categories"].values())
                figures = ", ".join("%s %s" % (name, result["audits"][key]["displayValue"])
                                    for key, name in FIGURES)
                print("%s, run %d: %s; %s" % (device, run + 1, scores, figures))
        print("load average after: %s" % open("/proc/loadavg").read().split()[:3])
    finally:
        server.shutdown()
