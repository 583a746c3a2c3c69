#!/usr/bin/env bash
# The port on a stand-in firmware: in a fresh arm64 root run under qemu (a
# chroot, with qemu-aarch64 for arm64 programs in a binfmt_misc of its own
# user namespace, and a process namespace of its own, so that nothing of the
# machine sees either), the port's zip is unpacked into the ports folder and
# its launcher started with the stand-in's control file (control.txt,
# gptokeyb). On a screen of 640 x 480 and one of 1280 x 720 (Xvfb, which
# the game fills as a firmware's screen, with no window manager), the game
# must show its picture at the largest whole factor, centred, every game
# pixel an exact block; answer a pad that SDL 2 sees as a game controller
# only through the firmware's mapping; end by the quit combination on the
# first screen and by the hotkey on the second, the launcher handing back to
# the menu both times; keep its log; and write nothing outside its folder.
#   launcher.sh PORT_ZIP ROOTS TEST_PAD_LIBRARY SHOTS_DIR
# ROOTS is scripts/aarch64-roots.sh's folder; the screenshots are kept in
# SHOTS_DIR. The pad is an SDL 2 virtual joystick (TestPad.cpp) rather than a
# uinput device, which every other program on the machine would see too.
set -euo pipefail
. "$(dirname "$0")/../display.sh"

zip=$(realpath "$1")
roots=$(realpath "$2")
pad_library=$(realpath "$3")
shots=$4
here=$(cd "$(dirname "$0")" && pwd)
scale_time=${CRAWLWAY_TEST_TIME_SCALE:-1}
mkdir -p "$shots"
shots=$(realpath "$shots")

fail() {
    echo "FAIL: $*"
    exit 1
}
for tool in Xvfb xdotool import convert compare unzip unshare chroot; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d)
launcher_pid=""
cleanup() {
    local status=$?
    # Ending the namespace's first process ends every process in it.
    if [ -n "$launcher_pid" ]; then
        kill -9 "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    display_stop
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "the root and logs are kept in $work"
    fi
}
trap cleanup EXIT
trap "exit 1" INT TERM

# The pad: 15 raw buttons; the firmware's mapping, for its GUID (what SDL 2
# makes of a virtual joystick of unknown type, less the checksum of its
# name), names them in an order of its own, so that without the mapping no
# button is where the game looks.
guid=ff0000005669727475616c204a007600
mapping="$guid,StandIn pad,a:b3,b:b2,x:b1,y:b0,back:b8,guide:b10,start:b9,leftshoulder:b4,rightshoulder:b5,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,platform:Linux,"
raw_up=11 raw_down=12 raw_a=3 raw_l=4 raw_r=5 raw_start=9

# Presses (1) or releases (0) raw button $1 of the pad.
pad() {
    timeout $((30 * scale_time)) sh -c 'echo "$1 $2" >"$3"' - "$1" "$2" "$root/firmware-state/pad" ||
        fail "the pad's FIFO was not read: $(cat "$log" 2>/dev/null)"
}

# Holds raw button $1 until the screen changes, then lets go. SDL reads the
# pad's state when it looks, so the button stays down until the game has
# shown that it saw it.
press_until_changed() {
    import -window root "$work/before.png" 2>/dev/null || return 1
    pad "$1" 1
    wait_for 60 changed || return 1
    pad "$1" 0
}

# The game's picture on the X screen: true when it is shown at scale $1 at
# ($2, $3), each game pixel an exact $1 x $1 block; the shot in $work/shot.png.
shows_at() {
    local k=$1 x=$2 y=$3 box
    import -window root "$work/shot.png" 2>/dev/null || return 1
    # The part that is not black border; a black frame first, so that a
    # picture reaching the screen's edges (and white there) is measured too,
    # its place then one pixel further in.
    box=$(convert "$work/shot.png" -bordercolor black -border 1 -fill white +opaque black -trim \
        -format '%wx%h %X %Y' info: 2>/dev/null)
    seen=$box
    [ "$box" = "$((320 * k))x$((240 * k)) +$((x + 1)) +$((y + 1))" ] || return 1
    convert "$work/shot.png" -crop $((320 * k))x$((240 * k))+$x+$y +repage "$work/area.png"
    convert "$work/area.png" -sample 320x240! -sample $((320 * k))x$((240 * k))! "$work/blocks.png"
    [ "$(compare -metric AE "$work/area.png" "$work/blocks.png" null: 2>&1 || true)" = 0 ]
}

# True when the screen differs from $work/before.png.
changed() {
    import -window root "$work/now.png" 2>/dev/null || return 1
    [ "$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1 || true)" != 0 ]
}

# Polls a command every half second for up to $1 seconds (scaled) while the
# launcher runs.
wait_for() {
    local seconds=$1 end
    shift
    end=$((SECONDS + seconds * scale_time))
    until "$@"; do
        kill -0 "$launcher_pid" 2>/dev/null || return 1
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.5
    done
}

# Waits for the launcher to end, up to $1 seconds (scaled).
wait_end() {
    local end=$((SECONDS + $1 * scale_time))
    while kill -0 "$launcher_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.5
    done
    wait "$launcher_pid" || true
    launcher_pid=""
}

# A fresh root with the port unpacked into its ports folder, the stand-in
# firmware beside it, and the firmware's own folder with the two FIFOs.
fresh_root() {
    root="$work/root-$1"
    cp -a "$roots/firmware" "$root"
    mkdir -p "$root/roms/ports/PortMaster" "$root/firmware-state" "$root/opt/test" "$root/proc"
    unzip -q "$zip" -d "$root/roms/ports"
    cp "$here/control.txt" "$root/roms/ports/PortMaster/control.txt"
    cp "$here/gptokeyb" "$root/roms/ports/PortMaster/gptokeyb"
    printf '%s\n' "$mapping" >"$root/roms/ports/PortMaster/pad-mapping.txt"
    cp "$pad_library" "$root/opt/test/libtestpad.so"
    mkfifo "$root/firmware-state/pad" "$root/firmware-state/hotkey"
    log="$root/roms/ports/crawlway/log.txt"
    # Whatever is written from here on is newer (to the nanosecond).
    touch "$work/stamp-$1"
}

# Starts the launcher in the root on the X display, as the firmware's menu
# would, with the screen's size in the firmware's variables.
start_launcher() {
    local w=$1 h=$2
    unshare --user --map-root-user --mount --pid --fork --kill-child sh -c '
        set -e
        root=$1 qemu=$2
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        printf ":qemu-aarch64:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:%s:F" \
            "$qemu" >/proc/sys/fs/binfmt_misc/register
        mount -t proc proc "$root/proc"
        shift 2
        exec chroot "$root" /usr/bin/env -i "$@" /bin/bash /roms/ports/Crawlway.sh
    ' - "$root" "$roots/qemu-static/qemu-aarch64-static" \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DISPLAY="$DISPLAY" \
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy DISPLAY_WIDTH="$w" DISPLAY_HEIGHT="$h" \
        LD_PRELOAD=/opt/test/libtestpad.so CRAWLWAY_TEST_PAD=/firmware-state/pad \
        >"$work/launcher-$w.out" 2>&1 &
    launcher_pid=$!
}

# What the run must leave: the launcher's calls of the firmware in order, the
# menu handed back, the log's last line, and no file written outside the
# port's folder (the firmware's own folder aside).
check_after() {
    local run=$1 status_line=$2 calls outside
    calls=$(tr '\n' ' ' <"$root/firmware-state/calls")
    # The hotkey helper runs beside the launcher: its first line may come
    # before or after the platform helper's.
    case "$calls" in
    "get_controls "*"pm_finish ") ;;
    *) fail "$run: the launcher's calls of the firmware: $calls" ;;
    esac
    for call in "gptokeyb crawlway" "pm_platform_helper /roms/ports/crawlway/crawlway"; do
        case "$calls" in
        *"$call "*) ;;
        *) fail "$run: the launcher did not call $call: $calls" ;;
        esac
    done
    [ -f "$root/firmware-state/menu" ] || fail "$run: not handed back to the menu"
    grep -qx "$status_line" "$log" || fail "$run: the log does not end with '$status_line': $(cat "$log")"
    grep -q "^Crawlway on StandIn, " "$log" || fail "$run: the log does not start with the launcher's line"
    outside=$(cd "$root" && find . -newer "$work/stamp-$run" ! -type d \
        ! -path './roms/ports/crawlway/*' ! -path './firmware-state/*' -print)
    [ -z "$outside" ] || fail "$run: files written outside the port's folder: $outside"
    echo "$run: handed back to the menu; the firmware saw: $calls"
    echo "$run: log: $(tr '\n' '|' <"$log")"
}

for run in 640x480 1280x720; do
    w=${run%x*} h=${run#*x}
    k=$((w / 320 < h / 240 ? w / 320 : h / 240))
    x=$(((w - 320 * k) / 2)) y=$(((h - 240 * k) / 2))
    display_start "$run" "$work" nowm || fail "$display_error"
    fresh_root "$run"
    start_launcher "$w" "$h"

    seen=""
    wait_for 300 shows_at "$k" "$x" "$y" ||
        fail "$run: expected the picture at ${k}x at ($x, $y), non-black ${seen:-nothing}: $(cat "$log" "$work/launcher-$w.out" 2>/dev/null)"
    cp "$work/shot.png" "$shots/port-$run.png"
    echo "$run: the picture at ${k}x, at ($x, $y), every game pixel an exact block"
    grep -q "^test pad: attached" "$log" || fail "$run: no test pad: $(cat "$log")"

    # Down through the firmware's mapping moves the menu's highlight.
    press_until_changed "$raw_down" || fail "$run: the pad's Down changed nothing on the screen"
    echo "$run: the pad's Down (raw button $raw_down, mapped by the firmware) moved the highlight"

    if [ "$run" = 640x480 ]; then
        # Back up to the first entry, and A confirms it: a game starts.
        press_until_changed "$raw_up" || fail "$run: the pad's Up changed nothing on the screen"
        press_until_changed "$raw_a" || fail "$run: the pad's A started no game"
        cp "$work/now.png" "$shots/port-$run-play.png"
        echo "$run: Up and A started a game"
        # L + R + Start in play, as on the original handheld.
        pad "$raw_l" 1
        pad "$raw_r" 1
        pad "$raw_start" 1
        wait_end 120 || fail "$run: the quit combination did not end the game"
        echo "$run: L + R + Start ended the game"
    else
        timeout $((30 * scale_time)) sh -c 'echo >"$1"' - "$root/firmware-state/hotkey" ||
            fail "$run: the hotkey helper was not listening"
        wait_end 120 || fail "$run: the hotkey did not end the game"
        echo "$run: the hotkey ended the game"
    fi
    check_after "$run" "Crawlway ended with status 0"
    display_stop
done
echo "PASS: the port on the stand-in firmware"
