#!/bin/sh
# Lays out the handheld's SD-card package around a game binary (the desktop
# build's stands in for the ARM one), checks its folder and zip, and starts
# its launch script from another directory, as the handheld's menu does.
#   check-handheld-package.sh GAME_BINARY
set -eu
binary=$1
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

sh "$source/scripts/handheld-package.sh" "$binary" "$work" >/dev/null
folder="$work/crawlway-handheld"

expected="Beetle.bmp Border1.bmp Border2.bmp Cursor.bmp Gameover.wav Gauge.bmp LICENSE
NewLevel.wav Pause.bmp Points.wav README.txt Rotate.wav Tiles.bmp Tunnel.wav arial.ttf
arial.ttf.LICENSE crawlway crawlway.gpe"
expected=$(echo $expected | tr ' ' '\n' | LC_ALL=C sort)
found=$(cd "$folder" && ls -A | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "the folder holds: $(echo $found)"
[ -x "$folder/crawlway.gpe" ] && [ -x "$folder/crawlway" ] || fail "not executable"
cmp -s "$folder/crawlway" "$binary" || fail "the binary is not the one given"
grep -q "| *A *|\|^ *A  " "$folder/README.txt" || fail "README.txt has no button table"
# The licence texts: the game's and the font's, each named in README.txt.
grep -q "^MIT License" "$folder/LICENSE" || fail "LICENSE is not the MIT licence"
grep -q "SIL OPEN FONT LICENSE Version 1.1" "$folder/arial.ttf.LICENSE" ||
    fail "arial.ttf.LICENSE does not hold the SIL Open Font License"
for name in LICENSE arial.ttf.LICENSE; do
    grep -q "($name)" "$folder/README.txt" || fail "README.txt does not name $name"
done

in_zip=$(cd "$work" && zip -sf crawlway-handheld.zip | sed -n 's|^ *crawlway-handheld/\(..*\)$|\1|p' |
    LC_ALL=C sort)
[ "$in_zip" = "$expected" ] || fail "the zip holds: $(echo $in_zip)"
echo "folder and zip: $(echo $expected | wc -w) files, crawlway.gpe and crawlway executable"

# The game runs until stopped, so timeout's 124 is the good outcome; a game
# started outside its folder finds no data and gives up at once.
status=0
output=$(cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 3 "$folder/crawlway.gpe" 2>&1) ||
    status=$?
[ "$status" -eq 124 ] || fail "crawlway.gpe started from / stopped with status $status: $output"
echo "crawlway.gpe started from / and the game ran for 3 s"

# A game that ends without handing back: the script goes to the menu itself.
printf '#!/bin/sh\nexit 1\n' >"$folder/crawlway"
status=0
output=$(cd / && "$folder/crawlway.gpe" 2>&1) || status=$?
case "$output" in
*/usr/gp2x/gp2xmenu*) ;;
*) fail "after a failed game, no attempt at /usr/gp2x/gp2xmenu (status $status): $output" ;;
esac
[ "$status" -ne 0 ] || fail "the menu cannot exist here, yet status 0"
echo "after a failed game the script executes /usr/gp2x/gp2xmenu (here: status $status, $output)"
