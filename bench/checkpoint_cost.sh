#!/bin/bash
# The cost of --checkpoint: one grid swept with and without checkpoints,
# runs alternating (the machine may be shared), the best of ROUNDS each.
#   plain      admixsweep --threads T GRID
#   default    ... --checkpoint FILE (a checkpoint every 300 s: none in a
#              run this short, so this is the cost of feeding the engine the
#              units in ranges that can be paused)
#   every 1 s  ... --checkpoint FILE --checkpoint-every 1 (a pause, a
#              checkpoint and a restart of the workers every second)
# Usage: bench/checkpoint_cost.sh [BUILD_DIR] [THREADS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
threads=${2:-4}
rounds=${3:-5}
bin=$build/bin/admixsweep
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The example grid with 9 values of t and of N and 61 of h(1) and of h(2):
# 1.9e10 points.
awk 'NR == 2 || NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 61 } { print }' \
    examples/parameter.txt >"$work/grid.txt"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/line" 2>/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

best_plain=999999 best_default=999999 best_every=999999
for ((i = 0; i < rounds; i++)); do
    t=$(seconds "$bin" --quiet --threads "$threads" "$work/grid.txt")
    best_plain=$(echo "if ($t < $best_plain) $t else $best_plain" | bc)
    want=$(cat "$work/line")
    t=$(seconds "$bin" --quiet --threads "$threads" --checkpoint "$work/ck" "$work/grid.txt")
    best_default=$(echo "if ($t < $best_default) $t else $best_default" | bc)
    [ "$(cat "$work/line")" == "$want" ] || { echo "line differs with --checkpoint" >&2; exit 1; }
    t=$(seconds "$bin" --quiet --threads "$threads" --checkpoint "$work/ck" --checkpoint-every 1 \
        "$work/grid.txt")
    best_every=$(echo "if ($t < $best_every) $t else $best_every" | bc)
    [ "$(cat "$work/line")" == "$want" ] || { echo "line differs with --checkpoint-every 1" >&2; exit 1; }
done
printf 'grid %s, %d threads, best of %d alternating runs\n' "$want" "$threads" "$rounds"
printf 'plain      %7.3f s\n' "$best_plain"
printf 'default    %7.3f s  %+.2f%%\n' "$best_default" \
    "$(echo "($best_default / $best_plain - 1) * 100" | bc -l)"
printf 'every 1 s  %7.3f s  %+.2f%%\n' "$best_every" \
    "$(echo "($best_every / $best_plain - 1) * 100" | bc -l)"
