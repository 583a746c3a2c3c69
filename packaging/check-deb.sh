#!/bin/bash
# Checks the built Debian package as a user of it would meet it: lintian on
# the .deb and .changes, an install with its dependencies from the archive, a
# start from /, the installed menu entry, AppStream file, manual page and
# icons, and a purge that leaves none of its files behind; the same of the
# board's package, whose installed server must post a run and read the board
# (debian/tests/board) and whose unit must pass systemd's own checks; and of
# the page's package, whose nginx site must be one nginx takes and must serve
# the page and pass a posted run to the board (debian/tests/web). It installs on this machine, so run
# it where that is welcome (CI machines are thrown away).
# Usage: check-deb.sh DIR   (the directory holding the .deb and .changes)
set -euo pipefail
dir=$(realpath "$1")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
debs=("$dir"/crawlway_*.deb)
boards=("$dir"/crawlway-board_*.deb)
webs=("$dir"/crawlway-web_*.deb)
changes=("$dir"/crawlway_*.changes)
[ -f "${debs[0]}" ] && [ -f "${boards[0]}" ] && [ -f "${webs[0]}" ] && [ -f "${changes[0]}" ] ||
    fail "no crawlway, crawlway-board and crawlway-web .deb and .changes in $dir"

echo "== lintian"
lintian --info --display-info --fail-on error,warning "${changes[0]}" "${debs[0]}" "${boards[0]}" "${webs[0]}" ||
    fail "lintian found errors or warnings"

echo "== SDL layer"
# apt takes the first alternative it can install: one that classic SDL
# (libsdl1.2debian 1.2.15+dfsg2-8 on Debian 12) satisfies would bring it in.
# The bare-root install itself: packaging/check-fresh-install.sh.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
while read -r group; do
    case "$group" in *libsdl1.2debian*) ;; *) continue ;; esac
    version=$(echo "$group" | sed -n 's/.*libsdl1\.2debian (>= \([^)]*\)).*/\1/p')
    [ -n "$version" ] && dpkg --compare-versions "$version" gt 1.2.15+dfsg2-8 ||
        fail "Depends lets classic SDL in: $group"
done < <(echo "$depends" | tr ',' '\n')
echo "$depends" | grep -q 'libsdl1\.2-compat-shim' || fail "Depends does not name sdl12-compat: $depends"
echo "sdl12-compat only: $depends"

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[0]}" "${boards[0]}" "${webs[0]}"
trap 'apt-get purge -y crawlway crawlway-board crawlway-web >/dev/null 2>&1 || true' EXIT
files=$(dpkg -L crawlway crawlway-board crawlway-web | while read -r path; do [ -d "$path" ] || echo "$path"; done)

echo "== start from / on the dummy drivers"
# The game runs until it is told to quit; SIGTERM is such a request, after
# which it must end by itself with status 0.
(cd / && PATH="$PATH:/usr/games" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec crawlway) >"$dir/game.log" 2>&1 &
game=$!
sleep 2
kill -0 "$game" 2>/dev/null || { cat "$dir/game.log"; fail "the installed game stopped within 2 s"; }
kill -TERM "$game"
status=0
for _ in $(seq 50); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$game" 2>/dev/null; then
    kill -KILL "$game"
    fail "the game did not quit within 5 s of SIGTERM"
fi
wait "$game" || status=$?
[ "$status" -eq 0 ] || { cat "$dir/game.log"; fail "the game quit with status $status"; }
echo "ran 2 s, quit on SIGTERM with status 0"

echo "== menu entry and AppStream file"
desktop=/usr/share/applications/crawlway.desktop
desktop-file-validate "$desktop"
appstreamcli validate --pedantic --no-net /usr/share/metainfo/*.metainfo.xml
grep -q '<launchable type="desktop-id">crawlway.desktop</launchable>' /usr/share/metainfo/*.metainfo.xml ||
    fail "the AppStream file does not launch crawlway.desktop"

echo "== manual page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings 6 crawlway 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "manual page warnings: $warnings"
for text in "counter-clockwise" "left shoulder" "/usr/share/games/crawlway"; do
    LC_ALL=C.UTF-8 MANWIDTH=200 man 6 crawlway 2>/dev/null | grep -qF "$text" || fail "man crawlway lacks: $text"
done
echo "man crawlway shows the controls"

echo "== icons"
# The icon the menu entry names, looked up in the hicolor theme at every size
# the package ships; each PNG's header must give the size of its folder.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable $icon.svg"
for size in 16 32 48 64 128 256; do
    png="/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$png" ] || fail "no $png"
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width $height" = "$size $size" ] || fail "$png is $width x $height"
    echo "$icon at ${size}x${size}: $png"
done

echo "== the board"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings 8 crawlway-board 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "crawlway-board(8) warnings: $warnings"
(cd "$(dirname "$0")/.." && debian/tests/board-unit) || fail "the board's unit"
(cd "$(dirname "$0")/.." && debian/tests/board) || fail "the installed board"

echo "== the page"
site=/etc/nginx/sites-available/crawlway-web
conf=$(mktemp -d)
printf 'error_log stderr;\npid %s/nginx.pid;\nevents {}\nhttp {\n  include /etc/nginx/mime.types;\n  include %s;\n}\n' \
    "$conf" "$site" >"$conf/nginx.conf"
nginx -t -q -c "$conf/nginx.conf" -p "$conf" || fail "nginx does not take $site"
rm -rf "$conf"
echo "the nginx site taken by nginx"
(cd "$(dirname "$0")/.." && debian/tests/web) || fail "the page through nginx"

echo "== purge"
apt-get purge -y crawlway crawlway-board crawlway-web
trap - EXIT
left=""
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] && left="$left $path"
done <<<"$files"
[ -z "$left" ] || fail "left after purge:$left"
for package in crawlway crawlway-board crawlway-web; do
    state=$(dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null || echo not-installed)
    [ "$state" = not-installed ] || fail "$package is still $state"
done
echo "purged; none of its $(wc -l <<<"$files") files is left"
