#!/bin/sh
# Lays out the port for the handheld firmwares that install ports, and its
# zip:
#   OUT/crawlway-port/Crawlway.sh   the launcher (packaging/port/)
#   OUT/crawlway-port/crawlway/     the arm64 game, libs.aarch64/ with the
#                                   libraries the firmware may lack, the data,
#                                   port.json, gameinfo.xml, screenshot.png,
#                                   the game's licence and licences/ with
#                                   those of the font and every library
#   OUT/crawlway.zip                the two above
#   scripts/handheld-port.sh GAME_BINARY ROOTS OUT    (ROOTS: scripts/aarch64-roots.sh's DIR)
# The libraries are those the game, sdl12-compat, SDL_ttf and SDL_mixer need,
# and theirs in turn, less what a firmware with SDL 2 has: the C and C++
# runtimes, SDL 2, and the display, sound, input and system libraries
# underneath it.
set -eu
binary=$1
roots=$(cd "$2" && pwd)
out=$3
source=$(cd "$(dirname "$0")/.." && pwd)
stage="$out/crawlway-port"
game="$stage/crawlway"
sysroot="$roots/sysroot"
libdir=aarch64-linux-gnu

firmware_has() {
    case "$1" in
    ld-linux-* | libc.so.* | libm.so.* | libdl.so.* | libpthread.so.* | librt.so.* | \
        libstdc++.so.* | libgcc_s.so.* | libSDL2-2.0.so.* | \
        libX* | libxcb* | libwayland-* | libxkbcommon* | libdrm.so.* | libgbm.so.* | \
        libEGL* | libGL* | libasound.so.* | libpulse* | libdbus-1.so.* | libsystemd.so.* | \
        libudev.so.*)
        return 0 ;;
    esac
    return 1
}

# Where a library of the sysroot lies; sdl12-compat's is its own.
find_library() {
    if [ "$1" = libSDL-1.2.so.0 ]; then
        echo "$roots/compat/libSDL-1.2.so.0"
        return
    fi
    for folder in "$sysroot/usr/lib/$libdir" "$sysroot/lib/$libdir"; do
        [ -e "$folder/$1" ] && echo "$folder/$1" && return
    done
    echo "handheld-port.sh: no $1 in $sysroot" >&2
    exit 1
}

rm -rf "$stage" "$out/crawlway.zip"
mkdir -p "$game/libs.aarch64" "$game/licences"
cp "$binary" "$game/crawlway"
chmod 755 "$game/crawlway"
cp "$source/packaging/port/Crawlway.sh" "$stage/"
chmod 755 "$stage/Crawlway.sh"
cp "$source/packaging/port/port.json" "$source/packaging/port/gameinfo.xml" "$game/"
cp "$source/docs/play.png" "$game/screenshot.png"
cp "$source/LICENSE" "$game/"
for file in Beetle.bmp Border1.bmp Border2.bmp Cursor.bmp Gauge.bmp Pause.bmp Tiles.bmp \
    Gameover.wav NewLevel.wav Points.wav Rotate.wav Tunnel.wav arial.ttf arial.ttf.LICENSE; do
    cp "$source/data/$file" "$game/"
done

# The libraries the game needs, breadth first from its own needs.
todo=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
seen=" "
while [ -n "$todo" ]; do
    set -- $todo
    name=$1
    shift
    todo="$*"
    case "$seen" in *" $name "*) continue ;; esac
    seen="$seen$name "
    firmware_has "$name" && continue
    path=$(find_library "$name")
    # The file under the name the loader asks for, not a link to it.
    cp -L "$path" "$game/libs.aarch64/$name"
    todo="$todo $(readelf -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    if [ "$name" = libSDL-1.2.so.0 ]; then
        cp "$roots/compat/copyright" "$game/licences/libsdl1.2-compat"
        continue
    fi
    # The licence of the package that brought it, by the file's real path.
    real=$(realpath "$path")
    package=$(awk -v f="${real#"$sysroot"}" '$2 == f { print $1; exit }' "$roots/sysroot.files")
    for file in "${path#"$sysroot"}" "${real#"$sysroot/usr"}"; do
        [ -n "$package" ] || package=$(awk -v f="$file" '$2 == f { print $1; exit }' "$roots/sysroot.files")
    done
    [ -n "$package" ] || { echo "handheld-port.sh: no package owns $path" >&2; exit 1; }
    cp "$sysroot/usr/share/doc/$package/copyright" "$game/licences/$package"
done

(cd "$stage" && zip -q -r -X ../crawlway.zip Crawlway.sh crawlway)
echo "$stage"
echo "$out/crawlway.zip"
