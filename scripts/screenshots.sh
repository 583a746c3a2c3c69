#!/bin/bash
# Takes the screenshots in docs/ from the real game in a window on a virtual X screen: the start menu, a level in play, and the pause;
# then the browser version's page in play, from its test in headless Chromium. Each picture's comment holds the hash of what it
# shows (scripts/pictures.sh), which tests/pictures.sh checks.
# Usage: scripts/screenshots.sh [GAME_BINARY [SITE]]    (defaults: build/crawlway, build-web/site, which make web builds)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb matchbox-window-manager xdotool import convert chromium; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: sh scripts/install-deps.sh test installs it" >&2; exit 1; }
done
game=$(realpath "${1:-$root/build/crawlway}")
[ -x "$game" ] || { echo "no game binary at $game" >&2; exit 1; }
site=$(realpath "${2:-$root/build-web/site}")
[ -f "$site/index.html" ] || { echo "no browser version at $site: make web builds it" >&2; exit 1; }
. "$root/scripts/pictures.sh"

. "$root/tests/display.sh"
work=$(mktemp -d)
game_pid=""
cleanup() {
    # The game first, then the window manager and the X server.
    if [ -n "$game_pid" ]; then
        kill "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    display_stop
    rm -rf "$work"
}
trap cleanup EXIT

# Three times the game's 320 x 240, so the full-screen game fills the screen in whole pixels.
screen=960x720
display_start "$screen" "$work" || { echo "$display_error" >&2; exit 1; }

(cd "$root/data" && SDL_AUDIODRIVER=dummy exec "$game") >"$work/game.log" 2>&1 &
game_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$game_pid" | head -n 1) || true
if [ -z "$window" ]; then
    cat "$work/game.log" >&2
    echo "the game's window did not appear" >&2
    exit 1
fi
xdotool windowfocus "$window" 2>/dev/null || true

press() {
    for key in "$@"; do
        xdotool keydown "$key"
        sleep 0.15
        xdotool keyup "$key"
        sleep 0.15
    done
}

# The game asks for full screen, which its window reaches only after it has
# appeared. Its area of the root window, which holds exactly what the player
# sees, is then brought back to the game's own pixels.
for attempt in $(seq 100); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "${WIDTH}x${HEIGHT}" = "$screen" ] && break
    [ "$attempt" -lt 100 ] || { echo "the game's window stayed at ${WIDTH}x${HEIGHT}" >&2; exit 1; }
    sleep 0.1
done
game_pixels() {
    convert "$1" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -filter point -resize 320x240 "${@:2}"
}

# Grabbing and saving are apart so that a grab can be followed at once by the
# next key press.
grab() {
    kill -0 "$game_pid" 2>/dev/null || { cat "$work/game.log" >&2; echo "the game stopped before $1" >&2; exit 1; }
    import -window root "$work/$1.png"
}
# Written without metadata but the comment naming what picture $1 shows,
# from a PNG on standard input (-strip would drop a comment set with it).
stamp() {
    convert - -set comment "$(picture_comment "$1" "$root")" -define png:exclude-chunks=date,time \
        "$root/docs/$1.png"
    echo "docs/$1.png"
}
save() {
    game_pixels "$work/$1.png" -resize 200% -strip png:- | stamp "$1"
}

mkdir -p "$root/docs"
sleep 2
grab menu
save menu

# After Start the beetle climbs a lane beside the playfield, from y = 142 to
# y = 9, and then steps onto its start tile; from there it needs 90 frames to
# reach the next tile, where a bad layout can end the walk. The game's pace
# depends on the machine and its load, so instead of waiting a set time the
# top of the lane is watched: taken while still empty, it changes when the
# beetle climbs into it and is the same again once the beetle has left it.
# The play picture and the pause are taken right then. Meanwhile the cursor
# moves and turns a tile.
lane() {
    kill -0 "$game_pid" 2>/dev/null || { cat "$work/game.log" >&2; echo "the game stopped in play" >&2; exit 1; }
    # 16 x 60 game pixels from (296, 0), cut straight from the screen to keep up.
    import -window root -crop "$((16 * WIDTH / 320))x$((60 * HEIGHT / 240))+$((X + 296 * WIDTH / 320))+$Y" \
        "$work/$1.ppm"
}
press Return
lane empty
press Left Left Up z z
climbed=no
for attempt in $(seq 300); do
    lane now
    if ! cmp -s "$work/empty.ppm" "$work/now.ppm"; then
        climbed=yes
    elif [ "$climbed" = yes ]; then
        break
    fi
    [ "$attempt" -lt 300 ] || { echo "the beetle never stepped onto the playfield" >&2; exit 1; }
done
grab play
press Return
sleep 1
grab pause
save play
save pause

press Escape
for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$game_pid" 2>/dev/null; then
    echo "the game did not quit on Escape" >&2
    exit 1
fi

# The page in play, as the browser test's keyboard game shows it.
(cd "$root" && tests/web/run.py game "$site" data "$work/shots") >"$work/web.log" 2>&1 ||
    { cat "$work/web.log" >&2; echo "the browser test failed: no docs/browser.png" >&2; exit 1; }
convert "$work/shots/play.png" -strip png:- | stamp browser
