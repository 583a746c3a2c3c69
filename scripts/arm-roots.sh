#!/bin/sh
# The two Debian armel roots the ARM build needs, made once under DIR:
#   DIR/sysroot  headers and libraries to build against (sdl12-compat, SDL_ttf,
#                SDL_mixer, GoogleTest, libstdc++), and the root qemu-arm runs
#                programs in
#   DIR/classic  classic SDL 1.2.15 (libsdl1.2debian) and what it needs at run
#                time, put first on the loader path to run on the handheld's SDL
# Multiarch (dpkg --add-architecture armel) cannot serve: the armel -dev
# packages want amd64 libraries at the very versions of armel's, which
# security updates on the host break. Roots of their own have no such tie.
set -eu
dir=$1
suite=${ARM_SUITE:-bookworm}
mkdir -p "$dir"
root() {
    name=$1
    shift
    [ -e "$dir/$name/.made" ] && return 0
    rm -rf "$dir/$name"
    nice -n 10 mmdebstrap --quiet --arch=armel --variant=extract --include="$*" \
        "$suite" "$dir/$name"
    : >"$dir/$name/.made"
}
root sysroot libsdl1.2-compat-dev,libsdl-ttf2.0-dev,libsdl-mixer1.2-dev,libgtest-dev,libstdc++-12-dev,libc6-dev
root classic libsdl1.2debian
