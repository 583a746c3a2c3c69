#!/usr/bin/env bash
# A level end's 3-second wait, covered: the screen is painted over (as a
# window closed over the game leaves it) while the game waits, and the game
# shows its last frame again at once instead of leaving the hole until the
# wait is over.
#   covered.sh GAME_BINARY DATA_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
need_tools matchbox-window-manager xrefresh xdotool import compare convert

alive() {
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.log")"
}

display_start 1280x720 "$work" || fail "$display_error"
start_game "$data"

# True once the game's window has the keyboard focus, which is asked for.
focused() {
    local window
    window=$(xdotool search --onlyvisible --class crawlway 2>/dev/null | head -n1) &&
        [ -n "$window" ] || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || xdotool windowfocus "$window" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}

shot() {
    import -window root "$work/$1.png"
}
same() {
    [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]
}
# The menu's picture is white almost throughout, at any scale.
menu() {
    [ "$(convert "$work/$1.png" -fuzz 4% -fill black +opaque white -fill white -opaque white \
        -format '%[fx:round(mean*w*h)]' info:)" -gt 60000 ]
}

for attempt in 1 2 3; do
    end=$((SECONDS + 20 * scale_time))
    until shot menu && menu menu; do
        alive
        [ "$SECONDS" -lt "$end" ] || fail "no menu within 20 s"
        sleep 0.5
    done
    # The keys go to the game's window once it has the focus, which the
    # window manager may give it only after the menu shows.
    until focused; do
        alive
        [ "$SECONDS" -lt "$end" ] || fail "the game's window did not get the keyboard focus"
        sleep 0.5
    done
    # Play, fast-forwarded, until the beetle runs into a dead end. In play
    # the cursor's picture changes every frame; a picture that stays the
    # same is the level end's wait. A menu still shown did not take the
    # keys: they are pressed again.
    xdotool key Return
    xdotool key c
    end=$((SECONDS + 60 * scale_time))
    shot a
    while true; do
        alive
        sleep 0.2
        shot b
        if same a b && ! menu b; then
            break
        fi
        if menu a && menu b && focused; then
            xdotool key Return
            xdotool key c
        fi
        [ "$SECONDS" -lt "$end" ] || fail "no level end within 60 s of play"
        mv "$work/b.png" "$work/a.png"
    done
    # Painted over and exposed, as by a window that closed over the game.
    xrefresh -solid blue
    end=$((SECONDS + 2))
    while shot after && ! same b after && ! menu after && [ "$SECONDS" -lt "$end" ]; do
        sleep 0.1
    done
    if menu after; then
        echo "attempt $attempt: the wait ended before the check; again"
        continue
    fi
    same b after || fail "the level end's last frame was not shown again once exposed" \
        "($(compare -metric AE "$work/b.png" "$work/after.png" null: 2>&1 || true) pixels differ)"
    echo "covered during the level end's wait: its last frame shown again at once"
    exit 0
done
fail "the wait ended before the check on each of 3 attempts"
