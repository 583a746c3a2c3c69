#!/bin/sh
# Unpacks classic SDL 1.2.15 (Debian's libsdl1.2debian) into DIR, for running
# a build made against sdl12-compat on the SDL the handheld ships instead:
# same soname, libSDL-1.2.so.0. Its -dev package conflicts with
# sdl12-compat's, so the runtime package is fetched and unpacked, not
# installed; its own dependencies come from `install-deps.sh classic`.
#   scripts/classic-sdl.sh DIR     then LD_LIBRARY_PATH=DIR/usr/lib/<multiarch>
set -eu
dir=$1
[ -e "$dir/.unpacked" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir/deb"
(cd "$dir/deb" && apt-get download libsdl1.2debian)
dpkg -x "$dir"/deb/libsdl1.2debian_*.deb "$dir"
: >"$dir/.unpacked"
