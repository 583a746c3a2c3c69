#!/bin/sh
# The cost of a playing frame, for the frame budget (docs/performance.md): instructions of
# Update and Draw (SDL_Flip taken out) counted by callgrind on x86-64, and,
# when the ARM roots exist (make arm), the soft-float calls per frame of the
# armel build under qemu-arm.
#   scripts/frame-budget.sh [FRAMES]
set -eu
cd "$(dirname "$0")/.."
frames=${1:-2880} # ten edge crossings of the beetle in fast-forward's absence
sh scripts/install-deps.sh frame-budget
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCRAWLWAY_BENCH=ON -DCRAWLWAY_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target crawlway_frames >/dev/null
out=$(pwd)/build-bench/callgrind.out
(cd data && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --quiet \
    --callgrind-out-file="$out" --toggle-collect='CGame::Update()' --toggle-collect='CGame::Draw()' \
    ../build-bench/bench/crawlway_frames "$frames")
# Inclusive counts: everything under Update and Draw, and SDL_Flip's share.
callgrind_annotate --inclusive=yes --threshold=100 "$out" >build-bench/callgrind.txt
total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' build-bench/callgrind.txt | tr -d ,)
inclusive() {
    grep -m1 " $1 " build-bench/callgrind.txt | sed 's/^ *\([0-9,]*\) .*/\1/' | tr -d , || true
}
flip=$(inclusive '\*[^ ]*:SDL_Flip\|SDL_Flip')
update=$(inclusive '[^ ]*:CGame::Update()')
draw=$(inclusive '[^ ]*:CGame::Draw()')
echo "instructions per playing frame over $frames frames (callgrind, x86-64):"
echo "  Update:            $((update / frames))"
echo "  Draw:              $((draw / frames)) (SDL_Flip included)"
echo "  SDL_Flip:          $((${flip:-0} / frames))"
echo "  Update + Draw - SDL_Flip: $(((total - ${flip:-0}) / frames))"

if [ -e build-arm/sysroot/.made ]; then
    root=$(pwd)/build-arm
    cmake -S . -B build-arm/bench -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/arm-linux-gnueabi.cmake" \
        -DCRAWLWAY_ARM_SYSROOT="$root/sysroot" -DCMAKE_BUILD_TYPE=Release -DCRAWLWAY_BENCH=ON \
        -DCRAWLWAY_TESTS=OFF >/dev/null
    cmake --build build-arm/bench -j2 --target crawlway_frames >/dev/null
    echo "soft-float calls of the game's own code, armel under qemu-arm (ARM926, classic SDL):"
    (cd data && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QEMU_CPU=arm926 \
        QEMU_SET_ENV=LD_LIBRARY_PATH="$root/classic/usr/lib/arm-linux-gnueabi:$root/classic/lib/arm-linux-gnueabi" \
        qemu-arm -L "$root/sysroot" ../build-arm/bench/bench/crawlway_frames "$frames")
fi
