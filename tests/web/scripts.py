"""The page's scripts as the build puts them inside the page: they share
only what index.html's first script declares (`build`, `crawlway`, `afresh`)
and the game's module, by its global name. Each keeps its own names in a
scope of its own, so the scripts together declare nothing at the top level,
and every name they use without declaring it is one a blank page of the
browser has: never an element reached by its id, nor a name another script
once declared. The page never writes a run's marker in a link, which only
the game knows (src/run/Link.cpp)."""
import json
import os
import re
import subprocess

from driver import Browser, check

LINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "run",
                    "Link.cpp")

# For each script given as a JSON list on standard input: the names its top
# level declares and the names it uses without declaring (acorn, as
# Emscripten's own tools parse JavaScript).
NAMES = r"""
const findGlobals = require('acorn-globals');
const scripts = JSON.parse(require('fs').readFileSync(0, 'utf8'));
console.log(JSON.stringify(scripts.map(function (text) {
  const declared = [];
  findGlobals.parse(text).body.forEach(function (statement) {
    if (statement.type === 'VariableDeclaration')
      statement.declarations.forEach(function (d) { declared.push(d.id.name); });
    else if (statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration')
      declared.push(statement.id.name);
  });
  return {declared: declared, free: findGlobals(text).map(function (g) { return g.name; })};
})));
"""

# The game's code finds its module by this name; load.js makes it.
MODULE = "Module"


def script_names(scripts):
    env = dict(os.environ)
    env.setdefault("NODE_PATH", "/usr/share/nodejs")
    done = subprocess.run(["node", "-e", NAMES], input=json.dumps(scripts), env=env,
                          capture_output=True, text=True)
    check(done.returncode == 0, "node could not read the page's scripts: %s" % done.stderr)
    return json.loads(done.stdout)


def test_scripts(site):
    with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
        page = f.read()
    scripts = re.findall(r"<script>(.*?)</script>", page, re.S)
    check(len(scripts) == 2, "the page holds %d inline scripts, not the shared names' and the"
          " page's scripts'" % len(scripts))
    shared, own = script_names(scripts)
    check(own["declared"] == [], "the page's scripts declare at the top level: %s" %
          ", ".join(own["declared"]))

    used = sorted(set(shared["free"]) | set(own["free"]))
    browser = Browser()
    try:
        strangers = browser.eval("%s.filter(n => !(n in self))" % json.dumps(used))
    finally:
        browser.close()
    strangers = [n for n in strangers if n not in shared["declared"] + [MODULE]]
    check(not strangers, "the page's scripts use names that are neither the browser's nor"
          " shared through index.html: %s" % ", ".join(strangers))
    print("the page's scripts: nothing declared at the top level; beyond the browser's names"
          " they use only %s" % ", ".join(shared["declared"] + [MODULE]))

    with open(LINK, encoding="utf-8") as f:
        marker = re.search(r'RunMarker\[\] = "([^"]+)"', f.read()).group(1)
    check(marker not in page, "the page writes a run's marker, %r, which only the game"
          " knows" % marker)
    print("the page never writes %r: the game gives runs as their fragments" % marker)
