#!/bin/bash
# The newcomer's path as a test: a bare Debian root filesystem with no sound
# device, the project cloned into it, and the README's commands run there as
# written, once as root and once as a user with sudo. `make run` must bring
# up the start menu in a window (an Xvfb of this machine, judged from a
# screenshot) and `make test` must pass.
#   sudo scripts/newcomer-check.sh [SUITE]    SUITE: bookworm (default), trixie
# Needs root (for chroot and mounts), mmdebstrap, Xvfb, xdotool, ImageMagick
# and network access to Debian's archive. Takes a quarter of an hour or more.
set -euo pipefail

suite=${1:-bookworm}
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
[ "$(id -u)" -eq 0 ] || { echo "newcomer-check.sh: run it as root (chroot, mounts)" >&2; exit 2; }
for tool in mmdebstrap Xvfb matchbox-window-manager xdotool import convert unshare; do
    command -v "$tool" >/dev/null || { echo "newcomer-check.sh: $tool is missing" >&2; exit 2; }
done

# The README's commands, which must appear in it word for word.
prereq_root="apt-get update && apt-get install -y git make"
prereq_sudo="sudo apt-get update && sudo apt-get install -y git make"
for line in "$prereq_root" "$prereq_sudo" "make run" "make test"; do
    grep -qxF "$line" "$repo/README.md" || {
        echo "newcomer-check.sh: the README no longer says: $line" >&2
        exit 2
    }
done

. "$repo/tests/display.sh"
work=$(mktemp -d /tmp/newcomer.XXXXXX)
run_pid=""
cleanup() {
    if [ -n "$run_pid" ]; then
        kill "$run_pid" 2>/dev/null || true
        wait "$run_pid" 2>/dev/null || true
    fi
    display_stop
    rm -rf "$work/root"
    echo "logs and screenshots in $work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# An X server of this machine, with the window manager a desktop has and the
# game's full screen needs; its socket is shown inside the root.
display_start 1280x720 "$work" || fail "$display_error"
display=$DISPLAY

# Runs a command as root inside the root filesystem, in mount and process
# namespaces of its own: /proc and a /dev without sound devices, the X
# socket, and nothing left running when it ends (EXEC=exec makes the caller
# that process, so that killing it ends everything inside).
in_root() {
    ${EXEC:-} unshare --mount --pid --fork --kill-child /bin/sh -c '
        root=$1; shift
        mount -t proc proc "$root/proc"
        mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
        mount -t tmpfs tmpfs "$root/dev/shm"
        mkdir -p "$root/tmp/.X11-unix"
        touch "$root/tmp/.X11-unix/X'"${display#:}"'"
        mount --bind "/tmp/.X11-unix/X'"${display#:}"'" "$root/tmp/.X11-unix/X'"${display#:}"'"
        exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            TERM=dumb DISPLAY='"$display"' "$@"
    ' sh "$work/root" "$@"
}

# As root (no user given) or as `player`, who has sudo.
as_newcomer() {
    local user=$1 command=$2
    if [ "$user" = root ]; then
        in_root /bin/sh -c "cd /root && $command"
    else
        in_root /usr/sbin/runuser -l "$user" -c "export DISPLAY=$display; $command"
    fi
}

red_pixels() {
    import -display "$display" -window root "$1"
    convert "$1" -fuzz 4% -fill black +opaque red -fill white -opaque red \
        -format '%[fx:round(mean*w*h)]' info:
}

check() {
    local mode=$1 user home log="$work/$1"
    rm -rf "$work/root"
    if [ "$mode" = root ]; then
        user=root home=/root
        mmdebstrap --variant=minbase "$suite" "$work/root" >"$log-debootstrap.log" 2>&1 ||
            fail "mmdebstrap: $(tail -5 "$log-debootstrap.log")"
        # A user without sudo, for the install script's message.
        chroot "$work/root" useradd -m guest
    else
        user=player home=/home/player
        mmdebstrap --variant=minbase --include=sudo \
            --customize-hook='chroot "$1" useradd -m -s /bin/bash player' \
            --customize-hook='chroot "$1" useradd -m -s /bin/bash stranger' \
            --customize-hook='echo "player ALL=(ALL) NOPASSWD: ALL" >"$1/etc/sudoers.d/player"' \
            "$suite" "$work/root" >"$log-debootstrap.log" 2>&1 ||
            fail "mmdebstrap: $(tail -5 "$log-debootstrap.log")"
    fi
    cp /etc/resolv.conf "$work/root/etc/resolv.conf"
    [ ! -e "$work/root/dev/snd" ] || fail "the root has a sound device"
    git clone --quiet "$repo" "$work/root$home/crawlway"
    in_root chown -R "$user:" "$home/crawlway"
    echo "$mode: a bare Debian $suite, the project in $home/crawlway"

    local prereq=$prereq_root
    [ "$mode" = root ] || prereq=$prereq_sudo
    as_newcomer "$user" "$prereq" >"$log-prereq.log" 2>&1 || fail "$prereq: $(tail -5 "$log-prereq.log")"
    echo "$mode: $prereq"

    # Without root and without a usable sudo, the install script says what to run.
    local other=guest
    [ "$mode" = root ] || other=stranger
    git clone --quiet "$repo" "$work/root/home/$other/crawlway"
    in_root chown -R "$other:" "/home/$other/crawlway"
    local status=0
    as_newcomer "$other" "cd crawlway && make run" </dev/null >"$log-$other.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "make run as $other, who cannot become root, succeeded"
    grep -q "^install-deps.sh: packages are missing and installing them needs root" "$log-$other.log" &&
        grep -q "^    apt-get update && apt-get install -y --no-install-recommends .*libsdl1.2-compat-dev" \
            "$log-$other.log" || fail "no clear message for $other: $(tail -5 "$log-$other.log")"
    echo "$mode: make run as $other, who cannot become root: status $status and $(grep -c . "$log-$other.log") lines: $(grep -m1 needs "$log-$other.log")"

    # make run: packages, build, and the start menu in a window; Escape quits.
    local started=$SECONDS
    EXEC=exec as_newcomer "$user" "cd crawlway && make run" </dev/null >"$log-run.log" 2>&1 &
    run_pid=$!
    local window=""
    while kill -0 "$run_pid" 2>/dev/null; do
        window=$(DISPLAY=$display xdotool search --onlyvisible --class crawlway 2>/dev/null | head -n1) || true
        [ -z "$window" ] || break
        [ $((SECONDS - started)) -lt 1800 ] || fail "no window within 30 minutes"
        sleep 2
    done
    [ -n "$window" ] || fail "make run ended without a window: $(tail -15 "$log-run.log")"
    local red=0
    for _ in $(seq 30); do
        red=$(red_pixels "$work/$mode-menu.png")
        [ "$red" -le 100 ] || break
        sleep 1
    done
    [ "$red" -gt 100 ] || fail "no menu in the window ($red red pixels), see $work/$mode-menu.png"
    echo "$mode: make run showed the start menu after $((SECONDS - started)) s ($red red pixels)"
    # The SDL layer may have replaced the first window it made since; Escape
    # goes to the one shown now, until the game has ended.
    for _ in $(seq 10); do
        kill -0 "$run_pid" 2>/dev/null || break
        window=$(DISPLAY=$display xdotool search --onlyvisible --class crawlway 2>/dev/null | tail -n1) || true
        [ -z "$window" ] ||
            DISPLAY=$display timeout 5 xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
        sleep 3
    done
    status=0
    wait "$run_pid" || status=$?
    run_pid=""
    [ "$status" -eq 0 ] || fail "make run ended with status $status: $(tail -5 "$log-run.log")"
    grep -q "^Crawlway: cannot open the audio device, playing without sound: " "$log-run.log" ||
        fail "make run did not say it plays without sound"
    ! grep -q "^debconf: unable to initialize frontend" "$log-run.log" || fail "debconf front-end noise"
    ! grep -q "^ALSA lib" "$log-run.log" || fail "the sound library printed its own messages"
    echo "$mode: quit with Escape, status 0; $(grep -m1 '^Crawlway:' "$log-run.log")"

    started=$SECONDS
    as_newcomer "$user" "cd crawlway && make test" </dev/null >"$log-test.log" 2>&1 ||
        fail "make test: $(tail -15 "$log-test.log")"
    echo "$mode: make test passed in $((SECONDS - started)) s: $(grep 'tests passed' "$log-test.log")"
}

total=$SECONDS
check root
check sudo
echo "PASS: Debian $suite, as root and as a user with sudo, in $((SECONDS - total)) s"
