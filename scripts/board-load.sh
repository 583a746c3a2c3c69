#!/bin/bash
# The board's figures (make board-speed): the game's verification of a
# ten-level run under Google Benchmark, turned into runs a second a core;
# then tests/board/load.py: posts from 32 clients and reads of a board of
# 100,000 entries under wrk, on SQLite and on PostgreSQL, and the board's
# peak memory; then an honest client's posts while another address attacks
# with idle and slow-drip connections. Prints figures, judges nothing.
#   scripts/board-load.sh BUILD_DIR [sqlite|postgresql|attacks ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
shift
echo "== verification"
(cd data && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "../$build/bench/crawlway_bench" \
    --benchmark_filter='VerifyRun' --benchmark_format=csv 2>/dev/null) |
    awk -F, '/^"VerifyRun/ { gsub(/"/, "", $1); printf "%s: %.3f ms of processor time a run, %.0f runs a second a core\n", $1, $4, 1000 / $4 }'
python3 tests/board/load.py "$build" "$@"
