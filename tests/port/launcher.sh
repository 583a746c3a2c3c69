#!/usr/bin/env bash
# The port on a stand-in firmware: in a fresh arm64 root run under qemu (a
# chroot, with qemu-aarch64 for arm64 programs in a binfmt_misc of its own
# user namespace, and a process namespace of its own, so that nothing of the
# machine sees either), the port's zip is unpacked into the firmware's ports
# folder and its launcher started with the stand-in's control file
# (control.txt, mod_StandIn.txt) and gptokeyb (StandInGptokeyb.cpp). The
# handheld's pad has raw buttons only (TestPad.cpp): only the firmware's
# mapping makes a game controller of it, for gptokeyb, and only the port's
# key map makes keys of that. On each screen (Xvfb, which the game fills as
# a firmware's screen, with no window manager) the game must show its
# picture at the largest whole factor, centred, every game pixel an exact
# block; take the pad's presses through gptokeyb in the menu and in play
# (the highlight, a game started, the cursor moved, a tile turned, a pause);
# end by the quit combination or by the firmware's hotkey, the launcher
# handing back to the menu; keep its log; and write nothing outside its
# folder. The runs take turns between the firmware's /roms/ports and an XDG
# folder for PortMaster, and between a firmware with a file of its own
# beside the control file and one without.
#   launcher.sh PORT_ZIP ROOTS TEST_PAD_LIBRARY GPTOKEYB SHOTS_DIR
# ROOTS is scripts/aarch64-roots.sh's folder; the screenshots are kept in
# SHOTS_DIR. The pad is an SDL 2 virtual joystick rather than a uinput
# device, which every other program on the machine would see too.
set -euo pipefail
. "$(dirname "$0")/../display.sh"

zip=$(realpath "$1")
roots=$(realpath "$2")
pad_library=$(realpath "$3")
gptokeyb=$(realpath "$4")
shots=$5
here=$(cd "$(dirname "$0")" && pwd)
scale_time=${CRAWLWAY_TEST_TIME_SCALE:-1}
mkdir -p "$shots"
shots=$(realpath "$shots")

fail() {
    echo "FAIL: $*"
    exit 1
}
for tool in Xvfb import convert compare unzip unshare chroot; do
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
# button is where a program looks.
guid=ff0000005669727475616c204a007600
mapping="$guid,StandIn pad,a:b3,b:b2,x:b1,y:b0,back:b8,guide:b10,start:b9,leftshoulder:b4,rightshoulder:b5,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,platform:Linux,"
raw_a=3 raw_l=4 raw_r=5 raw_start=9 raw_guide=10 raw_up=11 raw_down=12 raw_right=14
pad_state=000000000000000

# Presses (1) or releases (0) raw button $1 of the pad: the pad's state file
# is replaced whole, and every program holding the pad reads it.
pad() {
    pad_state="${pad_state:0:$1}$2${pad_state:$(($1 + 1))}"
    printf '%s' "$pad_state" >"$root/firmware-state/pad.new"
    mv "$root/firmware-state/pad.new" "$root/firmware-state/pad"
}

release_all() {
    local button
    for button in $(seq 0 14); do
        pad "$button" 0
    done
}

# Holds raw button $1 until command $2... is true, then lets go. Programs
# read the pad when they look, so it stays down until the game has shown
# that it saw it.
hold_until() {
    local button=$1
    shift
    pad "$button" 1
    wait_for 60 "$@" || return 1
    pad "$button" 0
}

# The screen in $work/now.png, and the game's own 320 x 240 picture in
# $work/game.png (each game pixel is an exact block; shows_at checks that).
look() {
    import -window root "$work/now.png" 2>/dev/null || return 1
    convert "$work/now.png" -crop $((320 * k))x$((240 * k))+$x+$y +repage -sample 320x240! \
        "$work/game.png"
}

# True when the screen differs from $work/before.png.
changed() {
    look || return 1
    [ "$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1 || true)" != 0 ]
}

# The cursor's cell, "COLUMN ROW": the cell of the 8 x 6 field of 36-pixel
# tiles whose corners hold most of the cursor's dark blue (#101838, one step
# bluer on a screen of 16-bit colour), which every frame of it draws 60
# pixels of and no tile any.
cursor_cell() {
    convert "$work/game.png" -crop 288x216+0+0 +repage -crop 36x36 -fuzz 2% -fill white +opaque '#101838' \
        -fill black -opaque '#101838' -format '%[fx:round(w*h*(1-mean))]\n' info: |
        awk '$1 > best { best = $1; cell = (NR - 1) % 8 " " int((NR - 1) / 8) } END { if (best >= 30) print cell }'
}

cursor_at() {
    look && [ "$(cursor_cell)" = "$1" ]
}

cursor_shown() {
    look && [ -n "$(cursor_cell)" ]
}

# The middle of the cursor's cell, which the cursor's corners leave alone.
tile_middle() {
    local cell col row
    cell=$(cursor_cell)
    col=${cell% *} row=${cell#* }
    convert "$work/game.png" -crop 16x16+$((col * 36 + 10))+$((row * 36 + 10)) +repage "$1"
}

tile_turned() {
    look && tile_middle "$work/middle-now.png" &&
        [ "$(compare -metric AE "$work/middle-before.png" "$work/middle-now.png" null: 2>&1 || true)" != 0 ]
}

# The game's state log ends with line $1.
state_is() {
    [ "$(tail -1 "$root/firmware-state/state.log" 2>/dev/null)" = "$1" ]
}

# The game's picture on the X screen: true when it is shown at scale k at
# (x, y), each game pixel an exact k x k block; the shot in $work/shot.png.
shows_at() {
    local box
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

# A fresh root with the port unpacked into its ports folder and PortMaster's
# folder where the layout $2 has them: "roms", the firmware's /roms/ports
# with PortMaster in it; "xdg", ports in /storage/roms/ports and PortMaster
# in the player's XDG data folder. With $3 "mod", the firmware has a file of
# its own beside the control file.
fresh_root() {
    local run=$1 layout=$2 mod=$3 directory control
    root="$work/root-$run"
    cp -a "$roots/firmware" "$root"
    if [ "$layout" = roms ]; then
        directory=roms control=/roms/ports/PortMaster home=/root
    else
        directory=storage/roms control=/home/player/.local/share/PortMaster home=/home/player
    fi
    ports="/$directory/ports"
    mkdir -p "$root$ports" "$root$control" "$root$home" "$root/firmware-state" "$root/opt/test" "$root/proc"
    unzip -q "$zip" -d "$root$ports"
    sed -e "s|@DIRECTORY@|$directory|" -e "s|@CONTROLFOLDER@|$control|" "$here/control.txt" \
        >"$root$control/control.txt"
    [ "$mod" != mod ] || cp "$here/mod_StandIn.txt" "$root$control/"
    cp "$gptokeyb" "$root$control/gptokeyb"
    printf '%s\n' "$mapping" >"$root$control/pad-mapping.txt"
    cp "$pad_library" "$root/opt/test/libtestpad.so"
    pad_state=000000000000000
    printf '%s' "$pad_state" >"$root/firmware-state/pad"
    log="$root$ports/crawlway/log.txt"
    # Whatever is written from here on is newer (to the nanosecond).
    touch "$work/stamp-$run"
}

# Starts the launcher in the root on the X display, as the firmware's menu
# would, with the screen's size in the firmware's variables.
start_launcher() {
    local w=$1 h=$2
    unshare --user --map-root-user --mount --pid --fork --kill-child sh -c '
        set -e
        root=$1 qemu=$2 launcher=$3
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        printf ":qemu-aarch64:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:%s:F" \
            "$qemu" >/proc/sys/fs/binfmt_misc/register
        mount -t proc proc "$root/proc"
        shift 3
        exec chroot "$root" /usr/bin/env -i "$@" /bin/bash "$launcher"
    ' - "$root" "$roots/qemu-static/qemu-aarch64-static" "$ports/Crawlway.sh" \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" DISPLAY="$DISPLAY" \
        SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy DISPLAY_WIDTH="$w" DISPLAY_HEIGHT="$h" \
        LD_PRELOAD=/opt/test/libtestpad.so CRAWLWAY_TEST_PAD=/firmware-state/pad \
        CRAWLWAY_STATE_LOG=/firmware-state/state.log \
        >"$work/launcher-$run.out" 2>&1 &
    launcher_pid=$!
}

# What the run must leave: the launcher's calls of the firmware in order
# (the platform helper only where the firmware has one), the menu handed
# back, the log's last line, nothing the shell could not run, and no file
# written outside the port's folder (the firmware's own folder aside).
check_after() {
    local run=$1 mod=$2 calls outside call
    calls=$(tr '\n' ' ' <"$root/firmware-state/calls")
    # gptokeyb runs beside the launcher: its first line may come before or
    # after the platform helper's.
    case "$calls" in
    "get_controls "*"pm_finish ") ;;
    *) fail "$run: the launcher's calls of the firmware: $calls" ;;
    esac
    call="gptokeyb crawlway.aarch64 -c ./crawlway.gptk "
    [[ "$calls" == *"$call"* ]] || fail "$run: the launcher did not call $call: $calls"
    call="pm_platform_helper $ports/crawlway/crawlway.aarch64 "
    if [ "$mod" = mod ]; then
        [[ "$calls" == *"$call"* ]] || fail "$run: the launcher did not call $call: $calls"
    else
        [[ "$calls" != *pm_platform_helper* ]] || fail "$run: a platform helper the firmware lacks: $calls"
    fi
    ! grep -q "not found" "$log" "$work/launcher-$run.out" ||
        fail "$run: $(grep -h "not found" "$log" "$work/launcher-$run.out")"
    [ -f "$root/firmware-state/menu" ] || fail "$run: not handed back to the menu"
    [ "$(tail -1 "$log")" = "Crawlway ended with status 0" ] ||
        fail "$run: the log does not end with the game's status 0: $(cat "$log")"
    grep -q "^Crawlway on StandIn, .*, aarch64, from $ports/crawlway$" "$log" ||
        fail "$run: the log does not start with the launcher's line: $(cat "$log")"
    outside=$(cd "$root" && find . -newer "$work/stamp-$run" ! -type d \
        ! -path ".$ports/crawlway/*" ! -path './firmware-state/*' -print)
    [ -z "$outside" ] || fail "$run: files written outside the port's folder: $outside"
    echo "$run: handed back to the menu; the firmware saw: $calls"
}

# A game with the pad, from the menu's first entry: false, with what went
# wrong in $why, when a step has no effect. The cursor starts a game where
# the last one left it.
play() {
    local turned="" attempt cell col row
    why="the pad's A started no game"
    hold_until "$raw_a" state_is "play level 1" || return 1
    why="no cursor on the field"
    wait_for 30 cursor_shown || return 1
    cell=$(cursor_cell)
    col=${cell% *} row=${cell#* }
    why="the pad's Right did not move the cursor from $cell"
    col=$(((col + 1) % 8))
    hold_until "$raw_right" cursor_at "$col $row" || return 1
    cp "$work/now.png" "$shots/port-$run-play.png"
    # A turns the tile under the cursor; a tile that looks the same turned
    # (a crossing) is left for the next one.
    for attempt in 1 2 3; do
        look && tile_middle "$work/middle-before.png"
        pad "$raw_a" 1
        wait_for 10 tile_turned && turned=yes
        pad "$raw_a" 0
        [ -z "$turned" ] && [ "$attempt" -lt 3 ] || break
        col=$(((col + 1) % 8))
        hold_until "$raw_right" cursor_at "$col $row" || return 1
    done
    why="the pad's A turned no tile"
    [ -n "$turned" ] || return 1
    why="the pad's Start did not pause"
    hold_until "$raw_start" state_is "paused level 1" || return 1
}

# Each run: screen, layout, the firmware's own file or none, and how it ends.
for setting in "640x480 roms mod quit" "720x720 xdg none hotkey" "1280x720 roms none hotkey" \
    "480x320 xdg mod quit"; do
    read -r run layout mod ending <<<"$setting"
    w=${run%x*} h=${run#*x}
    k=$((w / 320 < h / 240 ? w / 320 : h / 240))
    x=$(((w - 320 * k) / 2)) y=$(((h - 240 * k) / 2))
    display_start "$run" "$work" nowm || fail "$display_error"
    fresh_root "$run" "$layout" "$mod"
    start_launcher "$w" "$h"

    seen=""
    wait_for 300 shows_at ||
        fail "$run: expected the picture at ${k}x at ($x, $y), non-black ${seen:-nothing}: $(cat "$log" "$work/launcher-$run.out" 2>/dev/null)"
    cp "$work/shot.png" "$shots/port-$run.png"
    echo "$run ($layout, $ports): the picture at ${k}x, at ($x, $y), every game pixel an exact block"
    wait_for 60 grep -q "^gptokeyb: the pad is a game controller" "$log" ||
        fail "$run: gptokeyb found no game controller: $(cat "$log")"
    [ "$(grep -c "^test pad: attached" "$log")" = 2 ] ||
        fail "$run: the pad is not in both the game and gptokeyb: $(cat "$log")"

    # The menu: Down and Up move the highlight.
    cp "$work/shot.png" "$work/before.png"
    hold_until "$raw_down" changed || fail "$run: the pad's Down changed nothing on the screen: $(cat "$log")"
    cp "$work/now.png" "$work/before.png"
    hold_until "$raw_up" changed || fail "$run: the pad's Up changed nothing on the screen"
    echo "$run: the pad's Down and Up moved the highlight"

    # In play: A starts a game, Right moves the cursor a cell, A turns a
    # tile, Start pauses. A beetle left to itself may lose the
    # level before all that is done; the game is then started again.
    for game in 1 2 3; do
        lost=$(grep -c ' lost$' "$root/firmware-state/state.log" || true)
        if play; then
            break
        fi
        release_all
        [ "$(grep -c ' lost$' "$root/firmware-state/state.log" || true)" != "$lost" ] || fail "$run: $why"
        [ "$game" -lt 3 ] || fail "$run: three levels lost before the pad was tried: $why"
        echo "$run: the level was lost before the pad was tried ($why); a new game"
        wait_for 60 state_is menu || fail "$run: no menu after the lost level"
    done
    echo "$run: the pad's A started a game, Right moved the cursor, A turned a tile, Start paused"

    if [ "$ending" = quit ]; then
        # L + R + Start, as on the original handheld.
        pad "$raw_l" 1
        pad "$raw_r" 1
        pad "$raw_start" 1
        wait_end 120 || fail "$run: the quit combination did not end the game"
        echo "$run: L + R + Start ended the game"
    else
        pad "$raw_guide" 1
        wait_end 120 || fail "$run: the hotkey did not end the game"
        echo "$run: the hotkey ended the game"
    fi
    check_after "$run" "$mod"
    display_stop
done
echo "PASS: the port on the stand-in firmware"
