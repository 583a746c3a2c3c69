#!/bin/sh
# Every table in our Markdown renders as a table on a GitHub-flavoured
# renderer. A table whose delimiter row has more or fewer cells than its
# header is shown as a plain paragraph, which is easy to miss in the source;
# cells beyond the header's are dropped without a word.
#   markdown-tables.sh SOURCE_DIR [FILE...]
# Without FILEs: every Markdown file git tracks, or, outside a git checkout
# (the Debian package's build), every one in the tree but the build folders.
# Exits 77 (skipped) when cmark-gfm is not installed.
set -eu
cd "$1"
shift
command -v cmark-gfm >/dev/null || {
    echo "cmark-gfm is not installed (scripts/install-deps.sh test installs it)"
    exit 77
}
if [ $# -gt 0 ]; then
    files=$(printf '%s\n' "$@")
elif [ -e .git ]; then
    files=$(git ls-files '*.md')
else
    files=$(find . -name '*.md' -not -path './build*' -not -path './obj-*' \
        -not -path './debian/crawlway/*' -not -path './dist/*' | sed 's|^\./||' | sort)
fi
[ -n "$files" ] || {
    echo "no Markdown file found"
    exit 1
}

# The renderer tells where each table, code block and HTML block lies; the
# source tells which lines look like a table's start and how many cells each
# row has, as the renderer keeps no trace of a table it refused or of the
# cells it dropped.
status=0
while IFS= read -r file; do
    cmark-gfm -e table --sourcepos -t xml "$file" | awk -v file="$file" '
    # The first and last line of a node, from sourcepos="L:C-L:C".
    function span(line,    p) {
        match(line, /sourcepos="[0-9]+:[0-9]+-[0-9]+/)
        split(substr(line, RSTART + 11, RLENGTH - 11), p, /[:-]/)
        first = p[1]
        last = p[3]
    }
    # The cells of a row: split at the pipes that are not escaped, the outer
    # pipes being optional.
    function cells(row) {
        gsub(/\\\\/, "", row)
        gsub(/\\\|/, "", row)
        sub(/^[ \t>]*/, "", row)
        sub(/[ \t]*$/, "", row)
        sub(/^\|/, "", row)
        sub(/\|$/, "", row)
        return gsub(/\|/, "", row) + 1
    }
    FNR == NR {
        if ($0 ~ /<table sourcepos=/) {
            span($0)
            end[first] = last
            for (l = first + 1; l <= last; ++l)
                inside[l] = 1
        } else if ($0 ~ /<(code_block|html_block) sourcepos=/) {
            span($0)
            for (l = first; l <= last; ++l)
                inside[l] = 1
        }
        next
    }
    { src[FNR] = $0; n = FNR }
    END {
        bad = 0
        tables = 0
        for (i = 1; i < n; ++i) {
            if (inside[i] || src[i] ~ /^[ \t>]*$/)
                continue
            delimiter = src[i + 1]
            if (delimiter !~ /\|/ || delimiter !~ /^[ \t>]*\|?[ \t]*:?-+:?[ \t]*(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/)
                continue
            head = cells(src[i])
            if (!(i in end)) {
                printf "%s:%d: renders as no table: its header has %d cells, its delimiter row %d\n", file, i, head, cells(delimiter)
                bad = 1
                continue
            }
            ++tables
            for (l = i + 2; l <= end[i]; ++l)
                if (cells(src[l]) > head) {
                    printf "%s:%d: a row of %d cells in a table whose header (line %d) has %d\n", file, l, cells(src[l]), i, head
                    bad = 1
                }
        }
        printf "%s: %d table(s), %s\n", file, tables, bad ? "not all sound" : "all sound"
        exit bad
    }' - "$file" || status=1
done <<EOF
$files
EOF
exit $status
