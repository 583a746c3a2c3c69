#!/bin/sh
# The suite on a busy machine: each make target RUNS times in a row while
# stress-ng keeps twice as many workers as there are cores busy. Prints how
# each run ended, how long it took and the load average after it; the whole
# output of each run is kept in LOG_DIR.
#   scripts/under-load.sh RUNS LOG_DIR TARGET...
set -u
runs=$1
logs=$2
shift 2
mkdir -p "$logs"
workers=$((2 * $(nproc)))
stress-ng --cpu "$workers" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT
trap 'exit 1' INT TERM
echo "stress-ng --cpu $workers running"
failed=0
for target in "$@"; do
    for run in $(seq "$runs"); do
        log="$logs/$target-$run.log"
        start=$(date +%s)
        if make "$target" >"$log" 2>&1; then
            result=passed
        else
            result=FAILED
            failed=$((failed + 1))
        fi
        echo "make $target, run $run of $runs: $result in $(($(date +%s) - start)) s," \
            "load average $(cut -d' ' -f1-3 /proc/loadavg) ($log)"
        [ "$result" = passed ] || tail -n 30 "$log"
    done
done
[ "$failed" -eq 0 ]
