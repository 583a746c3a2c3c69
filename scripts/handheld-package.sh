#!/bin/sh
# Lays out the SD-card folder for the handheld's menu, and a zip of it:
#   OUT/crawlway-handheld/   crawlway.gpe (what the menu starts), the game
#                            binary, its data, README.txt, the game's licence
#                            (LICENSE) and the font's
#   OUT/crawlway-handheld.zip
#   scripts/handheld-package.sh GAME_BINARY OUT
set -eu
binary=$1
out=$2
source=$(cd "$(dirname "$0")/.." && pwd)
folder="$out/crawlway-handheld"

rm -rf "$folder" "$out/crawlway-handheld.zip"
mkdir -p "$folder"
cp "$binary" "$folder/crawlway"
cp "$source/packaging/handheld/crawlway.gpe" "$source/packaging/handheld/README.txt" \
    "$source/LICENSE" "$folder/"
chmod 755 "$folder/crawlway" "$folder/crawlway.gpe"
for file in Beetle.bmp Border1.bmp Border2.bmp Cursor.bmp Gauge.bmp Pause.bmp Tiles.bmp \
    Gameover.wav NewLevel.wav Points.wav Rotate.wav Tunnel.wav arial.ttf arial.ttf.LICENSE; do
    cp "$source/data/$file" "$folder/"
done
(cd "$out" && zip -q -r -X crawlway-handheld.zip crawlway-handheld)
echo "$folder"
echo "$out/crawlway-handheld.zip"
