#!/bin/bash
# Installs a built tree under a prefix with a space and a quote in it, then starts the game through the installed launcher from elsewhere.
# Usage: check-install.sh BUILD_DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix's dir"

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/crawlway.desktop"
else
    echo "desktop-file-validate not found: menu entry not validated"
fi

# The game runs until it is stopped, so timeout's 124 is the good outcome; a
# game that cannot find its data gives up at once.
status=0
output=$(cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 "$prefix/bin/crawlway" 2>&1) || status=$?
if [ "$status" -ne 124 ]; then
    echo "installed game stopped with status $status: $output" >&2
    exit 1
fi
echo "installed game started from / and ran for 3 s"

# A start that fails reaches the caller through the launcher as status 1.
status=0
output=$(cd / && SDL_VIDEODRIVER=no-such-driver SDL_AUDIODRIVER=dummy "$prefix/bin/crawlway" 2>&1) ||
    status=$?
if [ "$status" -ne 1 ]; then
    echo "installed game failing to start gave status $status, not 1: $output" >&2
    exit 1
fi
echo "installed game failing to start: status 1"
