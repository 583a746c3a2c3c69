#!/usr/bin/env bash
# The picture at whole factors: on screens of 1920 x 1080 and 1280 x 720, with
# and without a window manager, in full screen, in a window and back, every
# game pixel is an exact k x k block of the largest k that fits, the picture
# centred between black borders.
#   scaling.sh GAME_BINARY DATA_DIR
# Classic SDL 1.2 (CRAWLWAY_E2E_SDL=classic) does not scale: its full screen
# shows the picture centred pixel for pixel, and only that is checked there.
set -euo pipefail
. "$(dirname "$0")/common.sh"
need_tools matchbox-window-manager xdotool xprop import convert compare
classic=${CRAWLWAY_E2E_SDL:-}

# True when the screen shows the picture at scale $1 at ($2, $3), each game
# pixel an exact $1 x $1 block.
shows_at() {
    local k=$1 x=$2 y=$3 box
    import -window root "$work/shot.png"
    box=$(convert "$work/shot.png" -fill white +opaque black -trim -format '%wx%h %X %Y' info: 2>/dev/null)
    seen="$box"
    [ "$box" = "$((320 * k))x$((240 * k)) +$x +$y" ] || return 1
    convert "$work/shot.png" -crop $((320 * k))x$((240 * k))+$x+$y +repage "$work/area.png"
    convert "$work/area.png" -sample 320x240! -sample $((320 * k))x$((240 * k))! "$work/blocks.png"
    [ "$(compare -metric AE "$work/area.png" "$work/blocks.png" null: 2>&1 || true)" = 0 ]
}

# Polls shows_at for up to 15 s (scaled).
expect() {
    local what=$1 end=$((SECONDS + 15 * scale_time))
    shift
    seen=""
    until shows_at "$@"; do
        kill -0 "$game_pid" 2>/dev/null || fail "$what: the game ended: $(cat "$work/game.log")"
        [ "$SECONDS" -lt "$end" ] ||
            fail "$what: expected $(($1 * 320))x$(($1 * 240)) at ($2, $3), non-black ${seen:-nothing}"
        sleep 0.5
    done
    echo "$what: ${1}x, at ($2, $3), every game pixel an exact block"
}

# True when the game's window is (with $1 = yes) or is not (no) in full screen
# as the window manager has it. A window manager like matchbox gives a window
# the whole screen too, so there the picture alone cannot tell the two apart.
full_screen_is() {
    local window state
    window=$(xdotool search --onlyvisible --class crawlway 2>/dev/null | head -n1) &&
        [ -n "$window" ] || return 1
    state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null) || return 1
    case "$state" in
    *_NET_WM_STATE_FULLSCREEN*) [ "$1" = yes ] ;;
    *) [ "$1" = no ] ;;
    esac
}

# Polls full_screen_is for up to 15 s (scaled).
await_full_screen() {
    local end=$((SECONDS + 15 * scale_time))
    until full_screen_is "$1"; do
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.log")"
        [ "$SECONDS" -lt "$end" ] || fail "$2: the window manager's full-screen state is not \"$1\""
        sleep 0.2
    done
}

# The largest whole factor for a W x H area, and the corner that centres it.
fit() {
    local w=$1 h=$2 k
    k=$((w / 320 < h / 240 ? w / 320 : h / 240))
    echo "$k $(((w - 320 * k) / 2)) $(((h - 240 * k) / 2))"
}

for case in 1920x1080:wm 1280x720:wm 1920x1080:nowm; do
    size=${case%:*} wm=${case#*:}
    w=${size%x*} h=${size#*x}
    if [ "$classic" = classic ] && [ "$wm" = nowm ]; then
        continue
    fi
    display_start "$size" "$work" "$wm" || fail "$display_error"
    start_game "$data"

    if [ "$classic" = classic ]; then
        expect "$case full screen" 1 $(((w - 320) / 2)) $(((h - 240) / 2))
    else
        read -r k x y < <(fit "$w" "$h")
        expect "$case full screen" "$k" "$x" "$y"
        # A window manager like this one fills the screen with every window;
        # without one the window is three times the picture, centred.
        if [ "$wm" = wm ]; then
            read -r wk wx wy < <(fit "$w" "$h")
        else
            wk=3 wx=$(((w - 960) / 2)) wy=$(((h - 720) / 2))
        fi
        if [ "$wm" = wm ]; then
            await_full_screen yes "$case full screen"
        fi
        xdotool key F11
        [ "$wm" = nowm ] || await_full_screen no "$case window"
        expect "$case window" "$wk" "$wx" "$wy"
        xdotool key F11
        [ "$wm" = nowm ] || await_full_screen yes "$case full screen again"
        expect "$case full screen again" "$k" "$x" "$y"
    fi
    kill -9 "$game_pid"
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
    display_stop
done
