# A virtual X screen with a window manager on it, for the scripts that show
# the game in a real window (the window test, the screenshots, the processor
# use, the package's test, the newcomer's check). Sourced by bash:
#   . tests/display.sh
#   display_start WIDTHxHEIGHT DIR [nowm] || fail "$display_error"
#   ...                 DISPLAY is exported; display_xvfb_pid is the X server
#   display_stop        from the caller's exit trap, after its own programs
# DIR receives the servers' logs; with nowm, no window manager is started.
# Needs Xvfb, matchbox-window-manager and xdotool; no xauth, as the server
# listens on its local socket only and asks no cookie. Each wait is for a
# sign up to a limit, which CRAWLWAY_TEST_TIME_SCALE multiplies on a slow
# machine.

display_xvfb_pid="" display_wm_pid="" display_error=""

# Polls a command every tenth of a second while process $2 lives, for up to
# $1 seconds.
display_poll() {
    local seconds=$1 pid=$2 i
    shift 2
    for ((i = 0; i < seconds * 10 * ${CRAWLWAY_TEST_TIME_SCALE:-1}; i++)); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Asks a process to end, and kills it if it has not within 5 s.
display_end() {
    kill "$1" 2>/dev/null || return 0
    display_poll 5 "$1" false || true
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

display_wm_window() {
    xdotool search --name '^matchbox' >/dev/null 2>&1
}

display_start() {
    local size=$1 logs=$2 wm=${3:-wm} attempt number=""
    # A display number of its own, away from the low numbers other X
    # servers take; Xvfb writes it back once it takes connections. A number
    # that turns out taken, or a server that takes none, is given up for
    # another. By default the server resets when its last client leaves and
    # drops anyone connecting meanwhile, which would race the window manager
    # against the check below, so it never resets.
    for attempt in 1 2 3 4 5; do
        number=$((100 + RANDOM % 900))
        : >"$logs/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
            3>"$logs/display" >"$logs/xvfb.log" 2>&1 &
        display_xvfb_pid=$!
        if display_poll 30 "$display_xvfb_pid" test -s "$logs/display" &&
            DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
            break
        fi
        display_end "$display_xvfb_pid"
        display_xvfb_pid=""
    done
    if [ -z "$display_xvfb_pid" ]; then
        display_error="no X server after $attempt attempts: $(cat "$logs/xvfb.log")"
        return 1
    fi
    export DISPLAY=":$number"
    [ "$wm" != nowm ] || return 0

    # Without key bindings of its own (by default it takes F11), so the game
    # gets every key; ready once its own window exists. A game asking for
    # full screen needs it.
    : >"$logs/kbdconfig"
    for attempt in 1 2 3; do
        matchbox-window-manager -use_titlebar no -kbdconfig "$logs/kbdconfig" \
            >"$logs/wm.log" 2>&1 &
        display_wm_pid=$!
        display_poll 30 "$display_wm_pid" display_wm_window && return 0
        display_end "$display_wm_pid"
        display_wm_pid=""
    done
    display_error="the window manager did not start: $(cat "$logs/wm.log");"
    display_error+=" the X server said: $(cat "$logs/xvfb.log")"
    return 1
}

# The window manager, then the X server; nothing when they are not running.
display_stop() {
    [ -z "$display_wm_pid" ] || display_end "$display_wm_pid"
    [ -z "$display_xvfb_pid" ] || display_end "$display_xvfb_pid"
    display_wm_pid="" display_xvfb_pid=""
}
