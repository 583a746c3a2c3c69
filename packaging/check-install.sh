#!/bin/bash
# Installs a built tree under a prefix with a space and a quote in it, then starts the game through the installed launcher from elsewhere.
# Usage: check-install.sh BUILD_DIR [CMAKE [BINDIR DATADIR]]
#   BINDIR and DATADIR: where the build installs the command and the data,
#   relative to the prefix (bin and share/crawlway unless configured otherwise)
set -euo pipefail
build=$1
cmake=${2:-cmake}
bindir=${3:-bin}
datadir=${4:-share/crawlway}
case "$bindir$datadir" in
/*) echo "check-install.sh: install directories must be relative to the prefix" >&2; exit 1 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix's dir"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/crawlway.desktop"
else
    echo "desktop-file-validate not found: menu entry not validated"
fi

# The manual page: groff finds nothing to warn about, and the control tables
# from the README made it in.
if command -v man >/dev/null; then
    page="$prefix/share/man/man6/crawlway.6"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "manual page warnings: $warnings" >&2
        exit 1
    fi
    for text in "counter-clockwise" "left shoulder" "$prefix/$datadir"; do
        if ! LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | grep -qF "$text"; then
            echo "manual page lacks: $text" >&2
            exit 1
        fi
    done
else
    echo "man not found: manual page not checked"
fi

# The game runs until it is stopped, so timeout's 124 is the good outcome; a
# game that cannot find its data gives up at once.
status=0
output=$(cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 "$prefix/$bindir/crawlway" 2>&1) || status=$?
if [ "$status" -ne 124 ]; then
    echo "installed game stopped with status $status: $output" >&2
    exit 1
fi
echo "installed game started from / and ran for 3 s"

# A start that fails reaches the caller through the launcher as status 1.
status=0
output=$(cd / && SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy "$prefix/$bindir/crawlway" 2>&1) ||
    status=$?
if [ "$status" -ne 1 ]; then
    echo "installed game failing to start gave status $status, not 1: $output" >&2
    exit 1
fi
echo "installed game failing to start: status 1"
