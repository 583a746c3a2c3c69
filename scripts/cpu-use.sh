#!/bin/bash
# Measures how much of one processor core the game takes in the start menu, in
# play and in pause, full-screen on a virtual X screen, on the SDL layer
# installed (sdl12-compat) and on classic SDL 1.2. Beside it, the floor: a
# program that opens the display as the game does and shows an unchanged
# screen at the game's frame rate (bench/FlipOnly.cpp, built into build-bench
# when missing).
# Usage: scripts/cpu-use.sh [GAME_BINARY [ROUNDS [SECONDS]]]
#   GAME_BINARY  default build/crawlway
#   ROUNDS       games started per SDL layer, default 3
#   SECONDS      length of each measurement, default 4 (play is measured during
#                the crawl-in, which lasts about 5.6 s, so keep it below 5)
# CRAWLWAY_CPU_SDL=compat or classic measures one layer only. Classic SDL 1.2 is
# fetched with `apt-get download` and unpacked into a temporary folder that is
# put first on LD_LIBRARY_PATH; nothing is installed.
#
# The figure is the game process's processor time (user + system, all threads,
# from /proc/PID/stat) divided by the wall time of the measurement. The X
# server's share is printed beside it. Other programs running at the same time
# make the figures less stable, so the load average is printed with them.
# Each state is measured once the game's state log says it is shown; a state
# the game left during the measurement (the unsteered beetle may lose) is
# named at the end of its row.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$root/build/crawlway}")
rounds=${2:-3}
seconds=${3:-4}
layers=${CRAWLWAY_CPU_SDL:-compat classic}
[ -x "$game" ] || { echo "no game binary at $game" >&2; exit 1; }
floor=$root/build-bench/bench/crawlway_flip_only
if [ ! -x "$floor" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCRAWLWAY_BENCH=ON -DCRAWLWAY_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" --target crawlway_flip_only >/dev/null
fi
for tool in Xvfb matchbox-window-manager xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: sh scripts/install-deps.sh test installs it" >&2; exit 1; }
done

. "$root/tests/display.sh"
work=$(mktemp -d)
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    display_stop
    rm -rf "$work"
}
trap cleanup EXIT

classic_libs() {
    (cd "$work" && apt-get download libsdl1.2debian libcaca0) >"$work/download.log" 2>&1 ||
        { cat "$work/download.log" >&2; echo "cannot download classic SDL 1.2" >&2; exit 1; }
    for deb in "$work"/*.deb; do
        dpkg -x "$deb" "$work/classic"
    done
    echo "$work/classic/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
}

# A 16:9 screen of a common laptop size; full screen, the game is scaled to its height.
display_start 1280x720 "$work" || { echo "$display_error" >&2; exit 1; }
xvfb_pid=$display_xvfb_pid

hz=$(getconf CLK_TCK)

# Processor ticks (user + system) a process has used so far.
ticks() {
    # The command name in field 2 may hold spaces; count from after its ')'.
    local stat
    stat=$(cat "/proc/$1/stat")
    set -- ${stat##*) }
    echo $((${12} + ${13}))
}

# Nanoseconds the game's main thread has been running or waiting to run.
runnable_ns() {
    local run wait rest
    read -r run wait rest <"/proc/$1/task/$1/schedstat"
    echo $((run + wait))
}

now_ns() {
    date +%s%N
}

# Over $seconds: percent of one core used by the game and by the X server, and
# percent of the time the game's main thread wanted a core (running or waiting
# for one). A loop that never sleeps wants one all the time, however busy the
# machine; what it gets of it depends on the other programs.
measure() {
    local game0 x0 r0 t0 game1 x1 r1 t1
    game0=$(ticks "$game_pid") x0=$(ticks "$xvfb_pid") r0=$(runnable_ns "$game_pid") t0=$(now_ns)
    sleep "$seconds"
    game1=$(ticks "$game_pid") x1=$(ticks "$xvfb_pid") r1=$(runnable_ns "$game_pid") t1=$(now_ns)
    local wall_ms=$(((t1 - t0) / 1000000))
    echo "$(((game1 - game0) * 100000 / hz / wall_ms)) $(((x1 - x0) * 100000 / hz / wall_ms))" \
        "$(((r1 - r0) / 10000 / wall_ms))"
}

press() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}

row() {
    printf '%-8s %-6s %-6s %6s %8s %6s  %s  %s\n' "$@"
}

# Starts a program (its command after the log file's name) in data/ on the
# chosen SDL layer, and waits for its window.
start() {
    local log=$1
    shift
    : >"$work/state.log"
    (cd "$root/data" && LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        SDL_AUDIODRIVER=dummy CRAWLWAY_STATE_LOG="$work/state.log" exec "$@") >"$log" 2>&1 &
    game_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$game_pid" | head -n 1) || true
    [ -n "$window" ] || { cat "$log" >&2; echo "the window of $1 did not appear" >&2; exit 1; }
}

# Waits up to 30 s for the game's state log to end with line $1.
shown() {
    local _
    for _ in $(seq 300); do
        [ "$(tail -n 1 "$work/state.log")" = "$1" ] && return 0
        sleep 0.1
    done
    echo "the game did not log \"$1\": $(tail -n 3 "$work/state.log" | tr '\n' ' ')" >&2
    exit 1
}

# Measures the running program in one state and prints its row, and the
# states the game went through meanwhile when it left the one measured.
report() {
    local game_use x_use wanted lines left
    lines=$(wc -l <"$work/state.log")
    read -r game_use x_use wanted < <(measure)
    left=$(tail -n +$((lines + 1)) "$work/state.log" | tr '\n' ',' | sed 's/,$//; s/,/, /g')
    row "$layer" "$round" "$1" "$game_use" "$wanted" "$x_use" "$(cut -d' ' -f1-3 /proc/loadavg)" \
        "${left:+then: $left}"
}

stop() {
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
}

row layer round state game% wanted% Xvfb% "load average (1 5 15 min)"
for layer in $layers; do
    case $layer in
    compat) libs="" ;;
    classic) libs=$(classic_libs) ;;
    *) echo "unknown SDL layer $layer (compat or classic)" >&2; exit 1 ;;
    esac
    for round in $(seq "$rounds"); do
        start "$work/game.log" "$game"
        xdotool windowfocus "$window" 2>/dev/null || true
        shown menu
        sleep 2
        # The menu; then Start Game, measured during the crawl-in; then P for pause.
        for state in menu play pause; do
            case $state in
            play) press Return; shown "play level 1"; sleep 0.5 ;;
            pause)
                # A game lost while play was measured: a new one to pause
                # (in the menu, P would start it).
                if [ "$(tail -n 1 "$work/state.log")" = menu ]; then
                    press Return
                    shown "play level 1"
                fi
                press p
                shown "paused level 1"
                sleep 0.5
                ;;
            esac
            report "$state"
        done
        press Escape
        for _ in $(seq 50); do
            kill -0 "$game_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop

        start "$work/floor.log" "$floor"
        sleep 2
        report floor
        stop
    done
done
