#!/bin/sh
# The options crawlway-board --help lists are those its manual page and
# docs/board.md describe, no more and no fewer: --help is the one source, and
# a new option fails here until both say what it does.
#   options.sh CRAWLWAY-BOARD SOURCE_DIR
set -eu
board=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$board" --help | sed -n 's/^ *\(--[a-z][a-z-]*\).*/\1/p' | sort -u >"$work/help"
# The manual page: each option opens a .TP entry of its OPTIONS section.
awk '/^\.SH / { inside = ($2 == "OPTIONS") } inside && previous == ".TP" { print } { previous = $0 }' \
    "$source/packaging/board/crawlway-board.8" |
    sed -n 's/^\.BI\{0,1\} \\-\\-\([a-z\\-]*\).*/--\1/p' | sed 's/\\-/-/g' | sort -u >"$work/manual"
# docs/board.md: the first column of its table of options.
sed -n 's/^| `\(--[a-z][a-z-]*\).*/\1/p' "$source/docs/board.md" | sort -u >"$work/docs"
[ -s "$work/help" ] || {
    echo "$board --help lists no option"
    exit 1
}
status=0
for where in manual docs; do
    if diff -u --label "crawlway-board --help" --label "$where" "$work/help" "$work/$where"; then
        echo "the $where lists the $(wc -l <"$work/help") options of --help"
    else
        echo "the $where and --help list different options (- only in --help, + only in the $where)"
        status=1
    fi
done
exit $status
