#!/bin/bash
# Runs the fuzz targets built in $BUILD (default build-fuzz):
#   fuzz/run.sh replay           each target once over its seed corpus and every
#                                regression input, as CI does; fails on any finding
#   fuzz/run.sh fuzz SECONDS     each target fuzzed for SECONDS from its seeds; what
#                                it finds lands in $BUILD/findings/<kind>/
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-fuzz}
mode=${1:?replay or fuzz}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# No single allocation above 64 MB: the bound the game keeps for any data file.
# The total stays well below what the machine has.
limits=(-malloc_limit_mb=64 -rss_limit_mb=1024)

for kind in picture sound font run board; do
    binary=$BUILD/fuzz/fuzz_$kind
    # Pictures of at most 64 KB are what the memory bound speaks of; the sounds
    # and the font get room for the game's own files.
    case $kind in
    picture) extra=(-max_len=65536) ;;
    sound) extra=(-max_len=131072 -seed_inputs=data/Rotate.wav,data/Points.wav) ;;
    font) extra=(-max_len=450000 -seed_inputs=data/arial.ttf) ;;
    run) extra=(-max_len=4096) ;;
    board) extra=(-max_len=16384 -dict=fuzz/board.dict) ;;
    esac
    case $mode in
    replay)
        shopt -s nullglob
        inputs=(fuzz/corpus/$kind/* fuzz/regressions/$kind/*)
        shopt -u nullglob
        echo "fuzz_$kind: replaying ${#inputs[@]} inputs"
        "$binary" "${limits[@]}" "${inputs[@]}" 2>"$BUILD/replay-$kind.log" ||
            { cat "$BUILD/replay-$kind.log" >&2; exit 1; }
        ;;
    fuzz)
        seconds=${2:?seconds per target}
        mkdir -p "$BUILD/corpus/$kind" "$BUILD/findings/$kind"
        # The libraries that parse the files are not instrumented, so little
        # coverage guides the search: the seeds are kept whole to mutate from.
        nice -n 19 "$binary" "${limits[@]}" "${extra[@]}" -keep_seed=1 -max_total_time="$seconds" \
            -print_final_stats=1 -artifact_prefix="$BUILD/findings/$kind/" \
            "$BUILD/corpus/$kind" "fuzz/corpus/$kind"
        ;;
    *)
        echo "fuzz/run.sh: replay or fuzz, not $mode" >&2
        exit 2
        ;;
    esac
done
