#!/usr/bin/env bash
# A level end's 3-second wait, covered: the screen is painted over (as a
# window closed over the game leaves it) while the game waits, and the game
# shows its last frame again at once instead of leaving the hole until the
# wait is over. The game's state log says when the wait begins and when it
# is over; the screenshots only judge what is shown.
#   covered.sh GAME_BINARY DATA_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
need_tools matchbox-window-manager xrefresh xdotool import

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

# Uncompressed, so that shots are quick to take and compared byte for byte:
# the wait leaves 3 s for the whole check, on a busy machine too.
shot() {
    import -window root "$work/$1.ppm"
}
same() {
    cmp -s "$work/$1.ppm" "$work/$2.ppm"
}

await_state menu 60 || fail "no menu within 60 s: $(cat "$work/state.log")"
# The keys go to the game's window once it has the focus, which the window
# manager may give it only after the menu shows.
end=$((SECONDS + 60 * scale_time))
until focused; do
    [ "$SECONDS" -lt "$end" ] || fail "the game's window did not get the keyboard focus"
    sleep 0.5
done

# Each attempt plays, fast-forwarded, until the beetle reaches a level's end
# (a dead end, or the exit). A wait over before the screen could be painted
# over, as on a busy machine, is no verdict, and the next level end is
# taken; so is a hole left until the wait was over, unless it is left in
# every wait tried.
holes=0
for attempt in 1 2 3 4 5; do
    if [ "$state" = menu ]; then
        # A menu still shown long after did not take the key: it is pressed
        # again (in play it would pause).
        for press in 1 2 3; do
            xdotool key Return
            await_state 'play level [0-9]+' 20 && break
            focused || true
        done
        [ "$state" != menu ] || fail "Return did not start a game in 3 presses"
    fi
    xdotool key c
    await_state 'wait level [0-9]+ (won|lost)' 120 ||
        fail "no level end within 120 s of play: $(tail -n 3 "$work/state.log")"

    # The last frame, settled on the screen: the game draws nothing else
    # until its wait is over.
    shot last
    shot settled
    until same last settled || state_moved; do
        mv "$work/settled.ppm" "$work/last.ppm"
        shot settled
    done
    if state_moved; then
        echo "attempt $attempt: the wait of \"$state\" was over before the screen was painted over"
    else
        # Painted over and exposed, as by a window that closed over the game.
        xrefresh -solid blue
        shot after
        cp "$work/after.ppm" "$work/covered.ppm"
        until same last after || state_moved; do
            sleep 0.1
            shot after
        done
        if same last after; then
            echo "covered during the wait of \"$state\": its last frame shown again" \
                "(attempt $attempt)"
            exit 0
        fi
        holes=$((holes + 1))
        cp "$work/last.ppm" "$work/last-$attempt.ppm"
        cp "$work/covered.ppm" "$work/covered-$attempt.ppm"
        echo "attempt $attempt: the wait of \"$state\" was over before its last frame came back" \
            "(last-$attempt.ppm, then covered-$attempt.ppm)"
    fi
    await_state 'menu|play level [0-9]+' 60 || fail "neither the menu nor play after the wait"
done
[ "$holes" -lt 5 ] || fail "the level end's last frame was not shown again once exposed, in any" \
    "of 5 waits"
fail "the waits were over before the check: $holes of 5 left a hole until they were over"
