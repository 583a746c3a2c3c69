#!/bin/bash
# The board's figures (make board-speed): the game's verification of a
# ten-level run under Google Benchmark, turned into runs a second a core;
# the board's verifier's ten-level runs a second on one thread and on one a
# core, and what the costliest runs it replays cost beside a ten-level run;
# tests/board/flood.py, honest posts during a flood of those runs;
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
# Ten-level runs a second on 1 and on N threads, and the costliest replays in
# ten-level runs: the limit's draws alone, with the limit's frames paused,
# and with the limit's frames of play at the ten-level run's cost a frame.
(cd data && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "../$build/bench/crawlway_board_bench" \
    --benchmark_format=csv 2>/dev/null
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "../$build/bench/crawlway_bench" \
    --benchmark_filter='VerifyRun/TenLevels' --benchmark_format=csv 2>/dev/null) |
    awk -F, '
        /^name,/ { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); column[$i] = i } next }
        /^"VerifyOnThreads/ { n = $column["threads"]; rate[n] = $column["items_per_second"]; order[++threads] = n }
        /^"AtTheLimits\/Draws"/ { draws = $column["cpu_time"] }
        /^"AtTheLimits\/DrawsAndPausedFrames"/ { paused = $column["cpu_time"]; limit = $column["frames"] }
        /^"VerifyRun\/TenLevels"/ { ten = $column["cpu_time"]; tenFrames = $column["frames"] }
        END {
            for (i = 1; i <= threads; ++i)
                printf "verifier on %d thread%s: %.0f ten-level runs a second\n", order[i], order[i] == 1 ? "" : "s", rate[order[i]]
            if (threads > 1)
                printf "verifier: %.2f times the runs a second on %d threads as on 1\n", rate[order[threads]] / rate[order[1]], order[threads]
            printf "costliest replays the board takes, in ten-level runs (%.3f ms): the draws %.1f, the draws and %d paused frames %.1f, the draws and %d frames of play %.1f\n", \
                ten, draws / ten, limit, paused / ten, limit, (draws + ten * limit / tenFrames) / ten
        }'
python3 tests/board/flood.py "$build"
python3 tests/board/load.py "$build" "$@"
