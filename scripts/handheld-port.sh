#!/bin/sh
# Lays out the port for the handheld firmwares that install ports through
# PortMaster, in the two forms PortMaster has them:
#   OUT/ports/crawlway/    the folder a pull request to PortMaster's
#                          repository adds under ports/: Crawlway.sh (the
#                          launcher), port.json, README.md, screenshot.png,
#                          gameinfo.xml, and crawlway/ with the game for each
#                          processor (crawlway.aarch64), the library it brings
#                          (libs.aarch64/), the key map for gptokeyb, the data
#                          and licenses/
#   OUT/crawlway.zip       what PortMaster's release makes of that folder and
#                          a firmware installs: Crawlway.sh and crawlway/,
#                          which then holds port.json, the README (as
#                          crawlway.md), screenshot.png and gameinfo.xml too
#   scripts/handheld-port.sh GAME_BINARY ROOTS OUT [PORTER]
# ROOTS is scripts/aarch64-roots.sh's folder; linked-in.txt beside the game
# lists the static archives linked into it. Every library the game and
# those it loads need is brought, but the C library and SDL 2, which every
# firmware has; it prints what the port needs of the firmware.
set -eu
binary=$1
roots=$(cd "$2" && pwd)
out=$3
porter=${4:-The Crawlway authors}
source=$(cd "$(dirname "$0")/.." && pwd)
arch=aarch64
folder="$out/ports/crawlway"
game="$folder/crawlway"
sysroot="$roots/sysroot"
libdir=aarch64-linux-gnu

firmware_has() {
    case "$1" in
    ld-linux-* | libc.so.* | libm.so.* | libdl.so.* | libpthread.so.* | librt.so.* | libSDL2-2.0.so.0)
        return 0 ;;
    esac
    return 1
}

needs() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# Where a library of the sysroot lies; sdl12-compat's is its own.
find_library() {
    if [ "$1" = libSDL-1.2.so.0 ]; then
        echo "$roots/compat/libSDL-1.2.so.0"
        return
    fi
    for place in "$sysroot/usr/lib/$libdir" "$sysroot/lib/$libdir"; do
        [ -e "$place/$1" ] && echo "$place/$1" && return
    done
    echo "handheld-port.sh: no $1 in $sysroot" >&2
    exit 1
}

# The Debian copyright file of the package that brought a file of the
# sysroot, by its path or its real path, into licenses/.
licence_of() {
    real=$(realpath "$1")
    package=""
    for file in "${real#"$sysroot"}" "${1#"$sysroot"}" "${real#"$sysroot/usr"}"; do
        [ -n "$package" ] || package=$(awk -v f="$file" '$2 == f { print $1; exit }' "$roots/sysroot.files")
    done
    [ -n "$package" ] || { echo "handheld-port.sh: no package owns $1" >&2; exit 1; }
    cp "$sysroot/usr/share/doc/$package/copyright" "$game/licenses/$package"
}

rm -rf "$folder" "$out/crawlway.zip"
mkdir -p "$game/libs.$arch" "$game/licenses"
cp "$binary" "$game/crawlway.$arch"
chmod 755 "$game/crawlway.$arch"
cp "$source/packaging/port/Crawlway.sh" "$folder/"
chmod 755 "$folder/Crawlway.sh"
cp "$source/packaging/port/gameinfo.xml" "$folder/"
cp "$source/docs/play.png" "$folder/screenshot.png"
cp "$source/packaging/port/crawlway.gptk" "$game/"
for file in Beetle.bmp Border1.bmp Border2.bmp Cursor.bmp Gauge.bmp Pause.bmp Tiles.bmp \
    Gameover.wav NewLevel.wav Points.wav Rotate.wav Tunnel.wav arial.ttf; do
    cp "$source/data/$file" "$game/"
done
cp "$source/LICENSE" "$game/licenses/crawlway"
cp "$source/data/arial.ttf.LICENSE" "$game/licenses/fonts-liberation2"

# The libraries linked in: SDL_mixer, built from Debian's source of it, and
# the archives of the sysroot.
cp "$sysroot/usr/share/doc/libsdl-mixer1.2/copyright" "$game/licenses/libsdl-mixer1.2"
while read -r archive; do
    licence_of "$archive"
done <"$(dirname "$binary")/linked-in.txt"

# The libraries the game loads, breadth first from its own needs.
todo=$(needs "$binary")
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
    cp -L "$path" "$game/libs.$arch/$name"
    todo="$todo $(needs "$path")"
    if [ "$name" = libSDL-1.2.so.0 ]; then
        cp "$roots/compat/copyright" "$game/licenses/libsdl1.2-compat"
    else
        licence_of "$path"
    fi
done

# What the port asks of the firmware's C library and C++ runtime: the
# highest versions the game and its libraries name.
highest() {
    readelf -V "$game/crawlway.$arch" "$game/libs.$arch"/* | grep -o "$1_[0-9.]*" | sort -uV | tail -1
}
glibc=$(highest GLIBC)
glibcxx=$(highest GLIBCXX)
sed -e "s/@PORTER@/$porter/" -e "s/@MIN_GLIBC@/${glibc#GLIBC_}/" \
    "$source/packaging/port/port.json.in" >"$folder/port.json"

# The README's controls, from the game's own table (README.md, ## Controls,
# which the tests hold to the game's): the pad's button, the game's button it
# stands for, and what it does.
controls=$(awk -F '|' '
    /^## / { under = ($0 == "## Controls"); next }
    under && /^\|/ {
        if (++row == 1) { print "| Pad | Button | In play | In the menu |"; print "|---|---|---|---|" }
        else if (row > 2) {
            gsub(/^ +| +$/, "", $6); sub(/ \([0-9]+\)/, "", $2)
            print "| " $6 " |" $2 "|" $3 "|" $4 "|"
        }
        next
    }
    row { exit }' "$source/README.md")
awk -v controls="$controls" '$0 == "@CONTROLS@" { print controls; next } { print }' \
    "$source/packaging/port/README.md.in" >"$folder/README.md"

# The release's zip: the folder's own files go into crawlway/, the README
# under the port's name.
stage="$out/crawlway-zip"
rm -rf "$stage"
mkdir -p "$stage"
cp -R "$folder/Crawlway.sh" "$game" "$stage/"
cp "$folder/port.json" "$folder/screenshot.png" "$folder/gameinfo.xml" "$stage/crawlway/"
cp "$folder/README.md" "$stage/crawlway/crawlway.md"
(cd "$stage" && zip -q -r -X ../crawlway.zip Crawlway.sh crawlway)
rm -rf "$stage"

libraries=$(ls "$game/libs.$arch" | wc -l)
echo "$folder"
echo "$out/crawlway.zip"
echo "port: $(du -sk "$folder" | cut -f1) KB, zipped $(du -k "$out/crawlway.zip" | cut -f1) KB;" \
    "$libraries libraries brought, $(du -sk "$game/libs.$arch" | cut -f1) KB: $(ls "$game/libs.$arch" | tr '\n' ' ')"
echo "port needs of the firmware: SDL 2, C library ${glibc:-(none)}, C++ runtime ${glibcxx:-none}"
