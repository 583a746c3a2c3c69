# What the end-to-end scripts share, sourced by bash with the script's own
# arguments, GAME_BINARY DATA_DIR: a skip where there is no Xvfb, a folder for
# screenshots and logs, kept when the script fails; the game and any other
# program it started, ended at exit with the X server; fail. The script sets
# game_pid and other_pid to what it started.
. "$(dirname "${BASH_SOURCE[0]}")/../display.sh"

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi
game=$(realpath "$1")
data=$(realpath "$2")
scale_time=${CRAWLWAY_TEST_TIME_SCALE:-1}

work=$(mktemp -d)
game_pid="" other_pid=""
e2e_cleanup() {
    local status=$?
    for pid in $other_pid $game_pid; do
        kill "$pid" 2>/dev/null || true
    done
    # SDL turns SIGTERM into a quit request, which a game stuck elsewhere
    # never reads: give it a moment, then kill it.
    for _ in 1 2 3 4 5 6; do
        [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.5
    done
    for pid in $other_pid $game_pid; do
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    display_stop
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "screenshots and logs kept in $work"
    fi
}
trap e2e_cleanup EXIT
trap "exit 1" INT TERM

fail() {
    echo "FAIL: $*"
    exit 1
}

# Fails unless each program named is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# The game started from data folder $1 on the X display, as a player starts
# it, with the desktop's own display settings; its output in $work/game.log,
# the states it shows in $work/state.log (see await_state). In the sanitizer
# build, slow stack unwinding deadlocks inside the software OpenGL the SDL
# layer scales with, so the game unwinds fast and leaves leak checks to the
# unit tests.
start_game() {
    unset SDL12COMPAT_SCALE_METHOD SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_USE_GAME_CONTROLLERS
    : >"$work/state.log"
    state_seen=0 state=""
    (cd "$1" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        CRAWLWAY_STATE_LOG="$work/state.log" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:detect_leaks=0" \
        "$game") >"$work/game.log" 2>&1 &
    game_pid=$!
}

# The game's own sign of what it shows: it appends a line to the state log
# once a frame in a new state is on the screen ("menu", "play level 2",
# "paused level 2"), and "wait level 2 won" (or "lost") just before a level
# end's 3-second wait. await_state waits up to $2 seconds (scaled) for a
# line matching the extended regular expression $1 among those not yet
# read, reads up to it, and sets state to it; it fails once the game has
# ended. The limit only bounds a failure: the line is the sign.
await_state() {
    local end=$((SECONDS + $2 * scale_time)) found
    while true; do
        if found=$(tail -n +$((state_seen + 1)) "$work/state.log" | grep -n -m 1 -x -E "$1"); then
            state_seen=$((state_seen + ${found%%:*})) state=${found#*:}
            return 0
        fi
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.log")"
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# True once the game has logged a line not yet read: it has left the state
# last awaited.
state_moved() {
    [ "$(wc -l <"$work/state.log")" -gt "$state_seen" ]
}
