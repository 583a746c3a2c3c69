#!/bin/sh
# The pictures scripts/screenshots.sh takes are no older than what they show:
# each one's comment holds the hash of the files it is drawn from
# (scripts/pictures.sh), which must be theirs today.
# Usage: tests/pictures.sh ROOT
set -eu
root=$1
. "$root/scripts/pictures.sh"
stale=0
for picture in $pictures; do
    # The comment is a PNG text chunk, "comment", a zero byte, then the words;
    # the chunk's checksum follows them, and its bytes may be printable too.
    made=$(tr -c '[:print:]' '\n' <"$root/docs/$picture.png" | grep -o -m1 'sources [0-9a-f]\{64\}' || true)
    now=$(picture_comment "$picture" "$root")
    if [ "$made" != "$now" ]; then
        echo "docs/$picture.png is older than what it shows ($(picture_sources "$picture"));" \
            "run scripts/screenshots.sh"
        stale=1
    fi
done
[ "$stale" = 0 ] && echo "docs/: $pictures each as new as what it shows"
exit "$stale"
