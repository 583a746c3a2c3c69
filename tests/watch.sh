#!/bin/sh
# crawlway --watch from the command line, on SDL's dummy drivers: a shared
# run is verified in one line and played to its end with status 0, longer
# ones verified as the page verified them; a damaged
# link, or one from another version, is refused in one line with status 1;
# an unknown option with status 2.
#   watch.sh GAME_BINARY SOURCE_DIR [EMULATOR...]
# The emulator, where given, runs the binary (qemu-arm for an ARM build).
set -eu
binary=$1
source=$2
shift 2
emulator="$*"
game() {
    $emulator "$binary" "$@"
}
cd "$source/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fail() {
    echo "FAIL: $*"
    exit 1
}
run=$source/fuzz/corpus/run/quit-combination-1.txt

status=0
out=$(game --watch "$run" 2>&1) || status=$?
[ "$status" = 0 ] && [ "$out" = "Verified: level 1, score 16" ] ||
    fail "watching $run: status $status, said: $out"
echo "a file: $out"

status=0
out=$(game --watch "$(cat "$run")" 2>&1) || status=$?
[ "$status" = 0 ] && [ "$out" = "Verified: level 1, score 16" ] ||
    fail "watching the link: status $status, said: $out"
echo "a link: $out"

# The run's first bytes are its format (1) and rules version (1), "AQE" in
# the link; rules version 9 is "AQk".
other=$(sed 's/#run=AQE/#run=AQk/' "$run")
for link in "$(head -c 60 "$run")" "$other"; do
    status=0
    out=$(game --watch "$link" 2>&1) || status=$?
    [ "$status" = 1 ] && [ "$(echo "$out" | wc -l)" = 1 ] && case $out in Crawlway:\ The\ run*) true ;; *) false ;; esac ||
        fail "a link refused: status $status, said: $out"
    echo "refused: $out"
done

# The verdict alone: said before the run is shown, which is then not waited
# for. A ten-level run, and a game played by touch in Chromium and shared
# from the page, whose verdict there was the same.
verdict() {
    said=$(mktemp)
    game --watch "$1" >"$said" 2>&1 &
    pid=$!
    while [ ! -s "$said" ] && kill -0 $pid 2>/dev/null; do
        sleep 0.1
    done
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    head -n 1 "$said"
    rm -f "$said"
}
for expected in "ten-levels-1.txt Verified: level 11, score 2362" \
    "touch-game-1.txt Verified: level 1, score 0"; do
    file=$source/fuzz/corpus/run/${expected%% *}
    out=$(verdict "$file")
    [ "$out" = "${expected#* }" ] || fail "watching $file said: $out"
    echo "${expected%% *}: $out"
done

# --play starts a game of one's own from where a run started, recorded like
# any other: ended by a terminate signal once the game catches it (its
# handler shows in /proc; under an emulator the emulator's own would), its
# run has the same start and verifies.
if [ -z "$emulator" ]; then
    ten=$source/fuzz/corpus/run/ten-levels-1.txt
    mine=$(mktemp)
    "$binary" --play "$ten" --record "$mine" &
    pid=$!
    tries=0
    until grep -q '^SigCgt:.*[4567cdef]...$' /proc/$pid/status 2>/dev/null; do
        kill -0 $pid 2>/dev/null || fail "--play ended by itself"
        tries=$((tries + 1))
        [ $tries -lt 1200 ] || { kill -KILL $pid; fail "--play caught no terminate signal in 60 s"; }
        sleep 0.05
    done
    kill -TERM $pid
    wait $pid || fail "--play ended by a terminate signal with status $?"
    out=$(game --watch "$mine" 2>&1) || fail "the game played by --play: $out"
    [ "$out" = "Verified: level 1, score 0" ] || fail "the game played by --play: $out"
    # The format, the rules' version, the seed and the draws before its field.
    [ "$(head -c 10 "$mine")" = "$(sed 's/.*#run=//' "$ten" | head -c 10)" ] ||
        fail "--play did not start where the run did: $(head -c 10 "$mine")"
    rm -f "$mine"
    echo "--play: a game from the run's start, recorded: $out"
fi

# --daily starts today's game at once: a run whose seed is the FNV-1a of
# today's UTC date written YYYY-MM-DD, with no draws before its field,
# recorded like any other.
day_seed() {
    hash=2166136261
    for byte in $(printf %s "$1" | od -An -tu1); do
        hash=$(((hash ^ byte) * 16777619 % 4294967296))
    done
    echo $hash
}
# The seed and the draws of a run's file: the numbers after its format and
# rules' version, seven bits a byte, low first.
run_start() {
    text=$(sed 's/.*#run=//' "$1" | tr -- '-_' '+/')
    while [ $((${#text} % 4)) != 0 ]; do text="$text="; done
    printf %s "$text" | base64 -d | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d' | {
        read -r _format
        numbers=""
        for _ in 1 2 3; do
            value=0 shift=0
            while read -r byte; do
                value=$((value + (byte % 128) * (1 << shift)))
                shift=$((shift + 7))
                [ "$byte" -ge 128 ] || break
            done
            numbers="$numbers $value"
        done
        # The rules' version, then the seed and the draws.
        set -- $numbers
        echo "$2 $3"
    }
}
# This script's FNV-1a against a seed of tests/DailyTest.cpp's table.
[ "$(day_seed 1970-01-01)" = $((0x54be32e0)) ] || fail "day_seed 1970-01-01 is $(day_seed 1970-01-01)"
if [ -z "$emulator" ]; then
    mine=$(mktemp)
    before=$(date -u +%F)
    "$binary" --daily --record "$mine" &
    pid=$!
    tries=0
    until grep -q '^SigCgt:.*[4567cdef]...$' /proc/$pid/status 2>/dev/null; do
        kill -0 $pid 2>/dev/null || fail "--daily ended by itself"
        tries=$((tries + 1))
        [ $tries -lt 1200 ] || { kill -KILL $pid; fail "--daily caught no terminate signal in 60 s"; }
        sleep 0.05
    done
    kill -TERM $pid
    wait $pid || fail "--daily ended by a terminate signal with status $?"
    after=$(date -u +%F)
    out=$(game --watch "$mine" 2>&1) || fail "the game of the day: $out"
    start=$(run_start "$mine")
    [ "$start" = "$(day_seed "$before") 0" ] || [ "$start" = "$(day_seed "$after") 0" ] ||
        fail "--daily on $after: seed and draws $start, not $(day_seed "$after") 0"
    rm -f "$mine"
    echo "--daily on $after: seed $start (seed, draws) recorded, $out"
fi

status=0
out=$(game --daily --watch "$run" 2>&1) || status=$?
[ "$status" = 2 ] || fail "--daily with --watch: status $status, said: $out"
echo "--daily with --watch: $out"

status=0
out=$(game --watch 2>&1) || status=$?
[ "$status" = 2 ] || fail "--watch without a run: status $status, said: $out"
echo "no run: $out"
