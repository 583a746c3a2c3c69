#!/bin/sh
# Installs the Debian packages Crawlway needs, and nothing when all are there.
#   scripts/install-deps.sh run    what building and playing need
#   scripts/install-deps.sh test   that, plus what the tests need
#   scripts/install-deps.sh fuzz   that, plus clang and libFuzzer for the fuzz targets
#   scripts/install-deps.sh deb    that, plus what building and checking the Debian package need
#   scripts/install-deps.sh deb-chain  that, plus sbuild, autopkgtest, piuparts and reprotest
#   scripts/install-deps.sh web    that, plus the browser version and its test
#   scripts/install-deps.sh arm    that, plus the armel cross compiler, qemu-arm and mmdebstrap
#   scripts/install-deps.sh aarch64  that, plus the arm64 binutils, qemu-aarch64, mmdebstrap, patchelf, zip and unzip
#   scripts/install-deps.sh classic  that, plus what classic SDL 1.2 needs at run time
#   scripts/install-deps.sh handheld-package  that, plus zip
#   scripts/install-deps.sh frame-budget  that, plus valgrind's callgrind
#   scripts/install-deps.sh load   that, plus stress-ng
#   scripts/install-deps.sh board  that, plus the board server's libraries, PostgreSQL and wrk
#   scripts/install-deps.sh serve  that, plus Emscripten, the board's libraries and Python, for make serve
# Several sets may be named at once. With --print first, the packages of the
# sets are printed on one line instead of installed.
set -eu

print=""
if [ "${1:-}" = --print ]; then
    print=yes
    shift
fi

# What building and playing need; every other set adds to it.
packages="cmake make g++ pkg-config libsdl1.2-compat-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev"
for set in "${@:-run}"; do
    case "$set" in
    run) ;;
    test)
        # GoogleTest; a real X server, window manager, key presses, screen
        # refreshes and screenshots for the end-to-end tests; a second,
        # wider font; the desktop entry's validator and the manual page's
        # checker; zip for the handheld's package; reuse,
        # which checks that every file has a licence; a GitHub-flavoured
        # Markdown renderer, which checks that every table renders as one.
        packages="$packages googletest libgtest-dev xvfb xauth matchbox-window-manager xdotool x11-utils x11-xserver-utils imagemagick desktop-file-utils man-db zip reuse cmark-gfm fonts-dejavu-core"
        ;;
    deb)
        # The package's build dependencies (the board's SQLite, libpq,
        # nettle and ICU among them), and the checkers of the package,
        # its menu entry, AppStream file and manual page; for the board's
        # package, systemd's checks of its unit, nginx to read its example
        # and Python for its test; Emscripten for crawlway-web's page.
        packages="$packages build-essential debhelper fonts-liberation2 libgtest-dev libsqlite3-dev libpq-dev nettle-dev libmicrohttpd-dev libicu-dev lintian desktop-file-utils appstream man-db"
        packages="$packages systemd nginx-light python3 emscripten"
        ;;
    deb-chain)
        # The deb set, for the builds reprotest compares on this machine;
        # the makers of clean roots and the tools that build and test in
        # them; what piuparts and reprotest bring in beside them (adequate,
        # faketime, locales) and diffoscope for a report on a difference.
        packages="$packages build-essential debhelper fonts-liberation2 libgtest-dev libsqlite3-dev libpq-dev nettle-dev libmicrohttpd-dev libicu-dev lintian desktop-file-utils appstream man-db"
        packages="$packages emscripten mmdebstrap uidmap sbuild autopkgtest piuparts adequate reprotest faketime locales-all diffoscope-minimal"
        ;;
    fuzz)
        # clang with libFuzzer and its sanitizer runtimes; the board server's
        # libraries, for its request reading's target.
        packages="$packages clang libclang-rt-14-dev libsqlite3-dev libpq-dev nettle-dev libmicrohttpd-dev libicu-dev"
        ;;
    serve)
        # What make serve builds and runs: the page with Emscripten, the
        # board with its libraries (SQLite, PostgreSQL's client, nettle's
        # SHA-256, libmicrohttpd, ICU), and Python for the page's server.
        packages="$packages emscripten libsqlite3-dev libpq-dev nettle-dev libmicrohttpd-dev libicu-dev python3"
        ;;
    board)
        # The board server's libraries (SQLite, PostgreSQL's client, nettle's
        # SHA-256, libmicrohttpd, ICU for names); a PostgreSQL server, nginx
        # and Python for its suite, which starts them; SQLite's shell for the
        # backups it tries; wrk and Google Benchmark for its benchmark.
        packages="$packages libsqlite3-dev libpq-dev nettle-dev libmicrohttpd-dev libicu-dev postgresql nginx-light python3 sqlite3 wrk libbenchmark-dev"
        ;;
    web)
        # Emscripten with its SDL; acorn, which reads the page's scripts (and
        # comes with Emscripten); Chromium driven over the DevTools protocol
        # from Python, which reads its screenshots; GoogleTest's sources for
        # the replay built for the browser; nginx and Apache, which run the
        # server examples of docs/web.md.
        packages="$packages emscripten node-acorn chromium python3 python3-websocket python3-pil googletest nginx-light apache2"
        ;;
    arm)
        # Debian's armel toolchain, user-mode emulation and the maker of the
        # armel roots (scripts/arm-roots.sh).
        packages="$packages crossbuild-essential-armel qemu-user mmdebstrap"
        ;;
    aarch64)
        # The host's arm64 assembler and linker, for Debian 11's cross
        # compiler (scripts/aarch64-roots.sh); user-mode emulation; the
        # maker of the roots; patchelf and Python for sdl12-compat's symbol
        # versions; zip for the port, unzip for its test.
        packages="$packages binutils-aarch64-linux-gnu qemu-user mmdebstrap patchelf python3 zip unzip"
        ;;
    classic)
        # What classic SDL 1.2 (libsdl1.2debian, unpacked by
        # scripts/classic-sdl.sh) loads beside it.
        packages="$packages libasound2 libcaca0 libpulse0 libx11-6 libxext6"
        ;;
    handheld-package)
        packages="$packages zip"
        ;;
    frame-budget)
        packages="$packages valgrind"
        ;;
    load)
        # A load on every core, for the suite's runs on a busy machine
        # (make test-under-load).
        packages="$packages stress-ng"
        ;;
    *)
        echo "install-deps.sh: unknown package set: $set" >&2
        exit 2
        ;;
    esac
done

if [ -n "$print" ]; then
    echo $packages
    exit 0
fi

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
    esac
done
[ -z "$missing" ] && exit 0

# Without root, sudo does it; when there is no sudo, or it refuses, the
# player is told what to run as root instead. sudo clears the environment, so
# env carries the non-interactive front end of debconf across it. A desktop's
# automatic updates often hold the dpkg lock; apt waits up to ten minutes for
# it instead of failing at once.
apt="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
if [ "$(id -u)" -ne 0 ]; then
    why="sudo refused"
    command -v sudo >/dev/null 2>&1 || why="there is no sudo"
    if [ "$why" = "there is no sudo" ] || ! sudo true; then
        echo "install-deps.sh: packages are missing and installing them needs root ($why). As root, run:" >&2
        echo "    apt-get update && apt-get install -y --no-install-recommends$missing" >&2
        exit 1
    fi
    apt="sudo $apt"
fi
echo "Installing:$missing"
$apt update
$apt install -y --no-install-recommends $missing
