#!/bin/bash
# Runs the end-to-end tests (the suites that start the built program) TIMES
# times in a row and prints one line per pass: its outcome and wall time. A
# failing pass keeps its ctest log beside LOG. For checking that the tests
# do not depend on the machine's speed, e.g. on two loaded cores:
#   taskset -c 0,1 scripts/repeat-e2e.sh build 2 /tmp/e2e.log 20
# Usage: scripts/repeat-e2e.sh BUILD_DIR JOBS LOG [TIMES]   (default 20)
set -u
build=$1 jobs=$2 log=$3 times=${4:-20}
suites='BadInput|BreakdownCli|CheckpointNames|CheckpointOptions|CheckpointSafety|Cli|LongRun|MapsCli'
suites+='|NoLeftovers|RecordCli|SafeRuns|ShortOptions|WriteErrors|Svg|Maps'
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
: >"$log"
failed=0
for i in $(seq "$times"); do
    start=$(date +%s%N)
    if ctest --test-dir "$build" -R "^($suites)\\." -j "$jobs" >"$scratch" 2>&1; then
        outcome=pass
    else
        outcome=FAIL
        failed=$((failed + 1))
        cp "$scratch" "$log.fail$i"
    fi
    end=$(date +%s%N)
    tests=$(grep -oE 'out of [0-9]+' "$scratch" | tail -1)
    tenths=$(((end - start) / 100000000))
    printf '%2d %s %d.%d s (%s)\n' "$i" "$outcome" $((tenths / 10)) $((tenths % 10)) "$tests" | tee -a "$log"
done
echo "$((times - failed)) passed, $failed failed" | tee -a "$log"
[ "$failed" -eq 0 ]
