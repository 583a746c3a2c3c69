#!/bin/sh
# CONTRIBUTING.md's layout table against the tree: every folder at the top
# of the project and every folder of src/ is named there as `folder/`, and
# every file of src/ by its name (`Loop.cpp`) or the name it shares with its
# header (`Level`), so that the table cannot fall behind what is built.
#   tests/layout.sh SOURCE_DIR
set -eu
cd "$1"
layout=$(awk '/^## Layout/ { on = 1; next } /^## / { on = 0 } on' CONTRIBUTING.md)
named() {
    printf '%s\n' "$layout" | grep -qF "\`$1\`"
}
missing=0
for folder in $(git ls-files | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u) \
    $(git ls-files src | sed -n 's|^src/\(.*\)/[^/]*$|\1|p' | sort -u); do
    case "$folder" in .reuse) continue ;; esac
    if ! named "$folder/" && ! named "src/$folder/" && ! named "${folder##*/}/"; then
        echo "CONTRIBUTING.md's layout names no folder $folder/"
        missing=1
    fi
done
for file in $(git ls-files 'src/*.cpp' 'src/*.h'); do
    name=${file##*/}
    stem=${name%.*}
    if ! named "$name" && ! named "$stem"; then
        echo "CONTRIBUTING.md's layout names no $file"
        missing=1
    fi
done
exit $missing
