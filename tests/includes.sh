#!/bin/sh
# The include graph of src/: every quoted include names a header by its
# folder, in the including file's own folder or one below it (board, app, run, beetle,
# playfield, gfx, platform, from the top). The build's private include paths
# already refuse an upward include by folder; this also refuses a relative
# one ("../gfx/Menu.h"), which the compiler would find beside the file.
#   tests/includes.sh SOURCE_DIR
set -eu
cd "$1/src"
rooms="platform gfx playfield beetle run app board"
level() {
    n=0
    for room in $rooms; do
        [ "$room" = "$1" ] && { echo $n; return; }
        n=$((n + 1))
    done
    echo -1
}
found=$(for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
    own=$(level "${file%%/*}")
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | while IFS= read -r line; do
        header=$(printf '%s\n' "$line" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
        target=$(level "${header%%/*}")
        case "$header" in
        */../* | ../* | ./*) target=-1 ;;
        esac
        if [ "$target" -lt 0 ] || [ "$target" -gt "$own" ]; then
            echo "src/$file:${line%%:*}: includes \"$header\", which is not in its own folder or one below it"
        fi
    done
done)
[ -z "$found" ] || { echo "$found"; exit 1; }
