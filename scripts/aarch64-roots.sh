#!/bin/sh
# The roots the 64-bit ARM build needs, made once under DIR, all from Debian
# 11 (bullseye), whose C library (2.31) is as old as the handheld firmwares
# that install ports:
#   DIR/sysroot  arm64 headers and libraries to build against (SDL_ttf,
#                SDL_mixer, FreeType and what it needs, static too, GoogleTest,
#                SDL 2 at run time), and the root qemu-aarch64 runs programs in
#   DIR/cross    Debian 11's arm64 cross compiler (GCC 10), whose libstdc++
#                is built against that same C library and is linked in
#                statically
#   DIR/firmware a bare arm64 root from Debian 12 with SDL 2 (2.26), as a
#                firmware has it, standing in for a handheld firmware in the
#                port's test (with the X test extension's library, through
#                which its stand-in gptokeyb types), and the static
#                qemu-aarch64 that runs its programs in a chroot
#   DIR/sdl-mixer  SDL_mixer 1.2's source, Debian 11's upstream tarball, for
#                the port's mixer with WAV support only
#   DIR/sysroot.files  which package brought each file of the sysroot
#   DIR/compat   sdl12-compat: Debian 11 has none, so Debian 12's arm64
#                library, made loadable on the older C library (below)
# Debian 12's own cross compiler cannot serve: its copy of the C library
# (2.36) comes before the root's in every search path, and what it links
# needs 2.34 at least.
set -eu
dir=$1
mirror=${AARCH64_MIRROR:-http://deb.debian.org/debian}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# root NAME ARCH SUITE PACKAGES [index]: from the suite itself only (Debian
# 11's security archive is no longer served for arm64); with index, the list
# of which package brought each file too.
root() {
    name=$1 arch=$2 suite=$3 packages=$4 index=${5:-}
    # A root is made again when its list of packages changed.
    [ "$(cat "$dir/$name/.made" 2>/dev/null)" = "$packages" ] && return 0
    rm -rf "$dir/$name"
    nice -n 10 mmdebstrap --quiet --arch="$arch" --variant=extract --include="$packages" \
        --skip=cleanup/apt "$suite" "$dir/$name" "deb $mirror $suite main"
    # An extracted root has no package database: which package brought each
    # file is kept beside it (the port takes each bundled library's licence
    # from it), and the packages themselves go.
    if [ -n "$index" ]; then
        for deb in "$dir/$name"/var/cache/apt/archives/*.deb; do
            package=$(dpkg-deb -f "$deb" Package)
            dpkg-deb -c "$deb" | awk -v p="$package" '{ sub(/^\./, "", $6); print p, $6 }'
        done >"$dir/$name.files"
    fi
    rm -rf "$dir/$name"/var/cache/apt/archives/*.deb "$dir/$name"/var/lib/apt/lists/*
}

# Absolute links inside a root point at the host's files outside a chroot;
# they are made relative, within the root.
relative_links() {
    find "$1/usr/lib" "$1/lib" -type l -lname '/*' | while read -r link; do
        ln -sfnr "$1$(readlink "$link")" "$link"
    done
}

packages=libsdl-ttf2.0-dev,libsdl-mixer1.2-dev,libfreetype-dev,libbrotli-dev,libgtest-dev,libgmock-dev,libc6-dev,libsdl2-2.0-0
if [ "$(cat "$dir/sysroot/.made" 2>/dev/null)" != "$packages" ]; then
    root sysroot arm64 bullseye "$packages" index
    relative_links "$dir/sysroot"
    echo "$packages" >"$dir/sysroot/.made"
fi

if [ ! -e "$dir/cross/.made" ]; then
    root cross amd64 bullseye g++-aarch64-linux-gnu
    # The compiler keeps its C++ headers and libraries; the C library it is
    # built against is the sysroot's (the same 2.31), whose link scripts
    # name paths inside that root rather than on the host. The assembler and
    # linker are the host's own arm64 ones, which need none of Debian 11's
    # libraries.
    rm -rf "$dir/cross/usr/aarch64-linux-gnu/lib"
    for tool in "$dir"/cross/usr/aarch64-linux-gnu/bin/*; do
        ln -sf "/usr/aarch64-linux-gnu/bin/$(basename "$tool")" "$tool"
    done
    for tool in "$dir"/cross/usr/bin/aarch64-linux-gnu-*; do
        name=$(basename "$tool")
        case "$name" in
        *gcc* | *g++* | *cpp* | *gcov* | *lto*) ;;
        *) [ -e "/usr/bin/$name" ] && ln -sf "/usr/bin/$name" "$tool" ;;
        esac
    done
    : >"$dir/cross/.made"
fi

if [ ! -e "$dir/compat/.made" ]; then
    rm -rf "$dir/compat" "$dir/compat-deb"
    nice -n 10 mmdebstrap --quiet --arch=arm64 --variant=extract --include=libsdl1.2-compat \
        bookworm "$dir/compat-deb" "deb $mirror bookworm main"
    mkdir -p "$dir/compat"
    cp "$dir/compat-deb/usr/lib/aarch64-linux-gnu/sdl12-compat/libSDL-1.2.so.1.2.60" \
        "$dir/compat/libSDL-1.2.so.0"
    cp "$dir/compat-deb/usr/share/doc/libsdl1.2-compat/copyright" "$dir/compat/copyright"
    # Built on C library 2.36, it asks for dlopen, dlsym and dlclose at
    # version 2.34, where they moved into libc; before that they were
    # libdl's. Unversioned, they bind to whichever library has them, and
    # libdl is named so that one does; the 2.34 need it is left with is
    # dropped.
    patchelf --clear-symbol-version dlopen --clear-symbol-version dlsym \
        --clear-symbol-version dlclose --add-needed libdl.so.2 "$dir/compat/libSDL-1.2.so.0"
    python3 "$(dirname "$0")/elf-unused-versions.py" "$dir/compat/libSDL-1.2.so.0" GLIBC_2.31
    rm -rf "$dir/compat-deb"
    : >"$dir/compat/.made"
fi

packages=bash,dash,coreutils,procps,libsdl2-2.0-0,libxtst6
if [ "$(cat "$dir/firmware/.made" 2>/dev/null)" != "$packages" ]; then
    root firmware arm64 bookworm "$packages"
    relative_links "$dir/firmware"
    # Only the one program of the static emulators is kept.
    rm -rf "$dir/qemu-static"
    mkdir -p "$dir/qemu-static"
    (cd "$dir/qemu-static" && apt-get download qemu-user-static >/dev/null &&
        dpkg-deb --fsys-tarfile qemu-user-static_*.deb |
        tar -x -O ./usr/bin/qemu-aarch64-static >qemu-aarch64-static &&
        chmod 755 qemu-aarch64-static && rm qemu-user-static_*.deb)
    echo "$packages" >"$dir/firmware/.made"
fi

# SDL_mixer's upstream source from Debian 11's source archive: apt checks
# the tarball against the archive's signed index. Only the tarball is taken
# (--tar-only); Debian's own changes are to parts the port builds without.
if [ ! -e "$dir/sdl-mixer/.made" ]; then
    rm -rf "$dir/sdl-mixer" "$dir/apt-source"
    mkdir -p "$dir/apt-source/lists/partial" "$dir/sdl-mixer"
    echo "deb-src $mirror bullseye main" >"$dir/apt-source/sources.list"
    set -- -o Dir::Etc::SourceList="$dir/apt-source/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$dir/apt-source/lists" -o Dir::Cache="$dir/apt-source/cache" \
        -o APT::Sandbox::User=root
    apt-get -q "$@" update >/dev/null
    (cd "$dir/apt-source" && apt-get -q "$@" source --tar-only --download-only sdl-mixer1.2 >/dev/null)
    tar -xzf "$dir"/apt-source/sdl-mixer1.2_*.orig.tar.gz -C "$dir/sdl-mixer" --strip-components=1
    rm -rf "$dir/apt-source"
    : >"$dir/sdl-mixer/.made"
fi
