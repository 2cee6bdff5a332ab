#!/bin/bash
# Checks that admixsweep-mpi gives exactly admixsweep's standard output and
# exit status, with 1, 2 and 3 processes and 1 or 2 threads each, on the
# example, the good fixtures, a grid of some 10^8 points, and bad inputs and
# options (whose message must appear once, from rank 0, on standard error);
# the same --dry-run listing, the same --breakdown and --plot files, with and
# without extra critical values (--critical, --alpha), and a --record with the
# same counts and splits; the same --maps and --maps-plot files; outputs on
# the input or on the checkpoint refused; the same --power table, breakdown
# power columns and record power member; and --strict as in admixsweep;
# SIGTERM to one process stopping them all, also amid the ranges they hold on
# an endless grid; a sweep with --checkpoint stopped and resumed with other
# numbers of processes, with and without extra critical values; --max-time
# stopping a job with its progress saved; and one process killed (SIGKILL, a
# lost node) in a checkpointed sweep: the job fails, writes no result and
# keeps its checkpoint, from which a job with another number of processes
# gives the uninterrupted files.
# Every stop waits for an event of the run (the handlers of every process in
# place, a checkpoint holding more work), never for a guess at its speed.
# Usage: tests/mpi/check_mpi.sh [BUILD_DIR]   (a build with -DADMIXSWEEP_MPI=ON;
# default build-mpi). Takes about a minute.

set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build-mpi}
case $build in /*) ;; *) build=$root/$build ;; esac
single=$build/bin/admixsweep
shared=$build/bin/admixsweep-mpi
for program in "$single" "$shared"; do
    [ -x "$program" ] || { echo "check_mpi: $program not built" >&2; exit 1; }
done

mpirun_flags=(--oversubscribe --bind-to none)
[ "$(id -u)" -eq 0 ] && mpirun_flags+=(--allow-run-as-root)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A larger grid: the example with more values of t, N, h(1) and h(2).
awk 'NR == 2 { $3 = 7 } NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 21 } { print }' \
    examples/parameter.txt >"$work/large.txt"
# Bad inputs: a file that ends early, a count that is not a number, a directory, a missing file.
head -n 17 tests/e2e/fixtures/good/small.txt >"$work/truncated.txt"
sed '10s/.*/0.1 0.5 two/' tests/e2e/fixtures/good/small.txt >"$work/not_a_number.txt"
mkdir "$work/directory.txt"

good=(examples/parameter.txt tests/e2e/fixtures/good/*.txt "$work/large.txt")
bad=("$work/truncated.txt" "$work/not_a_number.txt" "$work/directory.txt" "$work/missing.txt")

failures=0
checks=0
fail() {
    echo "check_mpi: FAIL: $*" >&2
    failures=$((failures + 1))
}

# check THREADS ARGS...: admixsweep ARGS against mpirun -n K admixsweep-mpi
# --threads T ARGS for K = 1, 2, 3 and each T in THREADS.
check() {
    local thread_counts=$1
    shift
    local want_out want_status want_err
    "$single" --quiet "$@" >"$work/want.out" 2>"$work/want.err"
    want_status=$?
    # A dry run's estimate of the time is the machine's, not the listing's.
    want_out=$(sed '/^estimate\t/d' "$work/want.out")
    # The message of a failed run, as admixsweep-mpi names itself.
    want_err=$(sed 's/^admixsweep: /admixsweep-mpi: /' "$work/want.err" | head -n 1)
    for ranks in 1 2 3; do
        for threads in $thread_counts; do
            checks=$((checks + 1))
            local what="-n $ranks --threads $threads $*"
            timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads "$threads" \
                "$@" >"$work/got.out" 2>"$work/got.err"
            local status=$?
            [ "$status" -eq "$want_status" ] || fail "$what: exit status $status, expected $want_status"
            [ "$(sed '/^estimate\t/d' "$work/got.out")" == "$want_out" ] ||
                fail "$what: output '$(cat "$work/got.out")', expected '$want_out'"
            if [ "$want_status" -ne 0 ]; then
                local seen
                seen=$(grep -cxF -- "$want_err" "$work/got.err")
                [ "$seen" -eq 1 ] || fail "$what: message '$want_err' seen $seen times"
            fi
        done
    done
}

# await WHAT PID COMMAND...: runs COMMAND every 10 ms until it succeeds
# (status 0) while process PID (a job started with &) runs, at most 120 s;
# otherwise fails with WHAT and returns 1.
await() {
    local what=$1 run=$2
    shift 2
    local i
    for ((i = 0; i < 12000; i++)); do
        "$@" && return 0
        kill -0 "$run" 2>/dev/null || { fail "$what: the run ended first"; return 1; }
        sleep 0.01
    done
    fail "$what: not seen within 120 s"
    return 1
}

# rank_pid RUN RANK: the process of RANK among the children of mpirun RUN
# (or of the mpirun that RUN, a timeout, started).
rank_pid() {
    local p children
    children=$(pgrep -P "$1")
    for p in $children $(for p in $children; do pgrep -P "$p"; done); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$2" &&
            { echo "$p"; return 0; }
    done
    return 1
}

# handlers_in_place RUN RANKS SIGNAL: every one of the RANKS processes of
# mpirun RUN has a handler of its own for SIGNAL (a number). Rank 0 sets its
# handlers before it opens the outputs, the others after, so then the sweep
# is about to start or under way.
handlers_in_place() {
    local rank pid mask
    for ((rank = 0; rank < $2; rank++)); do
        pid=$(rank_pid "$1" "$rank") || return 1
        mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
        [ -n "$mask" ] && (((0x$mask >> ($3 - 1)) & 1)) || return 1
    done
}

# units_done FILE: the work units the checkpoint FILE counts as done (the sum
# of its "done" ranges), or -1 when there is none.
units_done() {
    awk '/^"done": / {
            s = $0; sub(/^"done": \[/, "", s)
            while (match(s, /\[[0-9]+,[0-9]+\]/)) {
                split(substr(s, RSTART + 1, RLENGTH - 2), range, ",")
                n += range[2] - range[1]
                s = substr(s, RSTART + RLENGTH)
            }
            found = 1
        }
        END { print found ? n + 0 : -1 }' "$1" 2>/dev/null || echo -1
}

# saved_units CHECKPOINT: the units done of CHECKPOINT, or of its .prev when
# only that is there (a process killed between the two renames); 0 for none.
saved_units() {
    local units
    units=$(units_done "$1")
    [ "$units" -ge 0 ] || units=$(units_done "$1.prev")
    [ "$units" -ge 0 ] || units=0
    echo "$units"
}

# more_units_than CHECKPOINT N: the checkpoint counts more than N units done.
more_units_than() {
    [ "$(units_done "$1")" -gt "$2" ]
}

# A grid of 1.2e12 points that no job here sweeps whole (many minutes on
# every process of any machine); two values each of h(1) and h(2), so that
# it takes the per-point path, where no certified tile can skip ahead.
awk 'NR == 2 || NR == 8 { $3 = 40 } NR == 4 || NR == 6 || (NR >= 10 && NR <= 16) { $3 = 12 }
     NR == 30 || NR == 32 { $3 = 2 } { print }' examples/parameter.txt >"$work/endless.txt"

# check_stop RANK [FILE]: SIGTERM to the process of RANK, as soon as every
# process has its handlers in place, stops every process: status 143, no
# report line, the message once, the earlier --breakdown file as it was and
# no temporary left. The grid of FILE is by default finite (seconds); on the
# endless grid every process must stop its engine in the middle of the
# ranges it holds (at the start of a sweep a good share of the grid), as
# rank 0 tells them, or the job runs into its timeout.
awk 'NR == 2 { $3 = 21 } NR == 8 { $3 = 60 } NR == 30 || NR == 32 { $3 = 21 } { print }' \
    examples/parameter.txt >"$work/huge.txt"
check_stop() {
    local what="SIGTERM to rank $1 (${2:-huge.txt})"
    checks=$((checks + 1))
    echo "earlier table" >"$work/stop.tsv"
    timeout 300 mpirun "${mpirun_flags[@]}" -n 3 "$shared" --threads 2 --breakdown "$work/stop.tsv" \
        "${2:-$work/huge.txt}" >"$work/got.out" 2>"$work/got.err" &
    local run=$! pid
    if ! await "$what: the handlers of every process" "$run" handlers_in_place "$run" 3 15 ||
        ! pid=$(rank_pid "$run" "$1"); then
        fail "$what: no process of rank $1 found"
        kill "$run"
        wait "$run"
        return
    fi
    kill -TERM "$pid"
    wait "$run"
    local status=$?
    [ "$status" -eq 143 ] || fail "$what: exit status $status, expected 143"
    [ ! -s "$work/got.out" ] || fail "$what: output '$(cat "$work/got.out")'"
    local seen
    seen=$(grep -cxF "admixsweep-mpi: interrupted by SIGTERM; no result written" "$work/got.err")
    [ "$seen" -eq 1 ] || fail "$what: message seen $seen times"
    [ "$(cat "$work/stop.tsv")" == "earlier table" ] || fail "$what: the earlier file changed"
    ! ls -A "$work" | grep -q '^\.stop\.tsv\.admixsweep-' || fail "$what: temporary left"
}

# check_breakdown FILE [OPTION...]: the --breakdown table and the --plot
# picture of admixsweep-mpi with 1 and 3 processes are admixsweep's, byte for
# byte, with the same further options.
check_breakdown() {
    local file=$1
    shift
    "$single" --quiet "$@" --breakdown "$work/want.tsv" --plot "$work/want.svg" "$file" >/dev/null
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got.tsv" "$work/got.svg"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 "$@" \
            --breakdown "$work/got.tsv" --plot "$work/got.svg" "$file" >/dev/null 2>&1 ||
            fail "-n $ranks $* --breakdown $file: exit status $?"
        cmp -s "$work/want.tsv" "$work/got.tsv" || fail "-n $ranks $* --breakdown $file: table differs"
        cmp -s <(picture "$work/want.svg") <(picture "$work/got.svg") ||
            fail "-n $ranks $* --plot $file: picture differs"
    done
}

# check_maps FILE [OPTION...]: the --maps table and the --maps-plot picture
# of admixsweep-mpi with 1 and 3 processes are admixsweep's, byte for byte.
check_maps() {
    local file=$1
    shift
    "$single" --quiet "$@" --maps "$work/want_maps.tsv" --maps-plot "$work/want_maps.svg" \
        "$file" >/dev/null
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got_maps.tsv" "$work/got_maps.svg"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 "$@" \
            --maps "$work/got_maps.tsv" --maps-plot "$work/got_maps.svg" "$file" >/dev/null 2>&1 ||
            fail "-n $ranks $* --maps $file: exit status $?"
        cmp -s "$work/want_maps.tsv" "$work/got_maps.tsv" || fail "-n $ranks $* --maps $file: table differs"
        cmp -s <(picture "$work/want_maps.svg") <(picture "$work/got_maps.svg") ||
            fail "-n $ranks $* --maps-plot $file: picture differs"
    done
}

# check_power FILE [OPTION...]: the --power table, the breakdown with its
# power columns and the record's power member of admixsweep-mpi with 1 and 3
# processes are admixsweep's, byte for byte.
check_power() {
    local file=$1
    shift
    "$single" --quiet "$@" --power "$work/want_power.tsv" --breakdown "$work/want.tsv" \
        --record "$work/want.json" "$file" >/dev/null 2>&1
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got_power.tsv" "$work/got.tsv" "$work/got.json"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 "$@" \
            --power "$work/got_power.tsv" --breakdown "$work/got.tsv" --record "$work/got.json" \
            "$file" >/dev/null 2>&1 || fail "-n $ranks $* --power $file: exit status $?"
        cmp -s "$work/want_power.tsv" "$work/got_power.tsv" ||
            fail "-n $ranks $* --power $file: table differs"
        cmp -s "$work/want.tsv" "$work/got.tsv" ||
            fail "-n $ranks $* --power $file: breakdown differs"
        cmp -s <(power_member "$work/want.json") <(power_member "$work/got.json") ||
            fail "-n $ranks $* --power $file: record's power differs"
    done
}

power_member() {
    python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["power"]))' "$1"
}

# The picture names its program and the day of the run; the rest must match.
picture() {
    sed -E 's/admixsweep-mpi /admixsweep /; s/[0-9]{4}-[0-9]{2}-[0-9]{2}/DATE/g' "$1"
}

# check_record FILE [OPTION...]: the --record of admixsweep-mpi with 1 and 3
# processes has admixsweep's counts and their splits, points, ranges and file
# digest, its own program name, the number of processes, and the threads of
# all processes together.
check_record() {
    local file=$1
    shift
    "$single" --quiet --threads 2 "$@" --record "$work/want.json" "$file" >/dev/null
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got.json"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 "$@" \
            --record "$work/got.json" "$file" >/dev/null 2>&1 ||
            fail "-n $ranks $* --record $file: exit status $?"
        python3 - "$work/want.json" "$work/got.json" "$ranks" <<'EOF' || fail "-n $ranks $* --record $file: record differs"
import json, sys
want, got = (json.load(open(path)) for path in sys.argv[1:3])
ranks = int(sys.argv[3])
wrong = [k for k in ("version", "parameter_file", "ranges", "points", "dry_run", "thresholds",
                     "kernel") if want[k] != got[k]]
expected = {"program": "admixsweep-mpi", "processes": ranks, "threads": want["threads"] * ranks}
wrong += [k for k, v in expected.items() if got[k] != v]
if wrong:
    sys.exit("record members differ: " + ", ".join(wrong))
EOF
    done
}

# check_report FILE [OPTION...]: the --report page of admixsweep-mpi with 1
# and 3 processes holds admixsweep's report line, ranges, counts per critical
# value and breakdown table, its own program name and number of processes.
check_report() {
    local file=$1
    shift
    "$single" --quiet --threads 2 "$@" --breakdown "$work/want.tsv" --report "$work/want.html" \
        "$file" >/dev/null
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got.html"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 "$@" \
            --breakdown "$work/got.tsv" --report "$work/got.html" "$file" >/dev/null 2>&1 ||
            fail "-n $ranks $* --report $file: exit status $?"
        python3 - "$root/tests/e2e" "$work/want.html" "$work/got.html" "$ranks" <<'EOF' || fail "-n $ranks $* --report $file: report differs"
import sys
sys.path.insert(0, sys.argv[1])
from html_report_reading import Report, external_references
want, got = (Report(open(path, encoding="utf-8").read()) for path in sys.argv[2:4])
wrong = [s for s in ("ranges", "thresholds", "breakdown") if want.table(s) != got.table(s)]
wrong += [] if want.report_line == got.report_line else ["report line"]
wrong += [] if want.sections == got.sections else ["sections"]
wrong += [] if got.facts["Program"].startswith("admixsweep-mpi ") else ["program"]
wrong += [] if got.facts["Processes"] == sys.argv[4] else ["processes"]
wrong += [] if external_references(got) == [] else ["external references"]
if wrong:
    sys.exit("report differs: " + ", ".join(wrong))
EOF
    done
}

# stop_on_progress CHECKPOINT SIGNAL TARGET COMMAND...: runs COMMAND
# (standard error to $work/resume.err) until CHECKPOINT holds more work than
# before, then sends SIGNAL to TARGET: "job" for the command itself (mpirun
# forwards SIGUSR1 to every process), or a rank; returns COMMAND's status.
stop_on_progress() {
    local checkpoint=$1 signal=$2 target=$3
    shift 3
    local before pid
    before=$(saved_units "$checkpoint")
    "$@" >/dev/null 2>"$work/resume.err" &
    local run=$!
    if await "SIG$signal to $target: a checkpoint with more than $before units done" "$run" \
        more_units_than "$checkpoint" "$before"; then
        if [ "$target" == job ]; then pid=$run; else pid=$(rank_pid "$run" "$target"); fi
        kill "-$signal" "$pid"
    else
        kill "$run" 2>/dev/null
    fi
    wait "$run"
}

# await_end PID: waits for the job PID (started with &) to end, at most 300 s
# (then kills it and fails), and returns its status.
await_end() {
    local i
    for ((i = 0; i < 30000; i++)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.01
    done
    if kill -0 "$1" 2>/dev/null; then
        fail "the job $1 still runs after 300 s"
        kill -KILL "$1"
    fi
    wait "$1"
}

# check_resume FILE [OPTION...]: a sweep with --checkpoint begun by admixsweep
# (stopped by SIGTERM), continued by admixsweep-mpi with 3 processes (stopped
# by SIGTERM to rank 1), then 2 (stopped by SIGUSR1 to mpirun, which forwards
# it to every process) and finished with 1 gives admixsweep's uninterrupted
# line, table and the record's counts and split at every critical value
# (OPTIONs: more critical values, given to every run). Each stop comes once
# the checkpoint, saved every few milliseconds, holds more work than before.
check_resume() {
    local want got status
    local file=$1
    shift
    local maps=(--map t:p2 --map h1:N --map h2:g --map h1:h2)
    want=$("$single" --quiet --breakdown "$work/want.tsv" --record "$work/want.json" "$@" \
        "${maps[@]}" --maps "$work/want_maps.tsv" "$file")
    rm -f "$work/ck" "$work/ck.prev" "$work/got.tsv" "$work/got.json" "$work/got_maps.tsv"
    local ck=(--checkpoint "$work/ck" --breakdown "$work/got.tsv" --record "$work/got.json" "$@"
        "${maps[@]}" --maps "$work/got_maps.tsv")
    local watched=(--checkpoint-every 0.005 "${ck[@]}")
    set -- "$file"
    stop_on_progress "$work/ck" TERM job "$single" --threads 2 "${watched[@]}" "$1"
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 3 ] || fail "resume: admixsweep stopped with status $status, expected 3"
    stop_on_progress "$work/ck" TERM 1 mpirun "${mpirun_flags[@]}" -n 3 "$shared" --threads 1 \
        "${watched[@]}" "$1"
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 3 ] || fail "resume: -n 3 stopped by SIGTERM to rank 1 with status $status, expected 3"
    grep -q "^admixsweep-mpi: resuming from '$work/ck'" "$work/resume.err" ||
        fail "resume: -n 3 did not resume from the checkpoint of admixsweep"
    grep -q "^admixsweep-mpi: stopped by SIGTERM after " "$work/resume.err" ||
        fail "resume: -n 3 gave no message for SIGTERM"
    stop_on_progress "$work/ck" USR1 job mpirun "${mpirun_flags[@]}" -n 2 "$shared" --threads 2 \
        "${watched[@]}" "$1"
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 3 ] || fail "resume: -n 2 stopped by SIGUSR1 with status $status, expected 3"
    grep -q "^admixsweep-mpi: stopped by SIGUSR1 after " "$work/resume.err" ||
        fail "resume: -n 2 gave no message for SIGUSR1"
    got=$(timeout 300 mpirun "${mpirun_flags[@]}" -n 1 "$shared" "${ck[@]}" "$1" 2>/dev/null)
    checks=$((checks + 1))
    [ "$got" == "$want" ] || fail "resume: line '$got', expected '$want'"
    cmp -s "$work/want.tsv" "$work/got.tsv" || fail "resume: table differs"
    cmp -s "$work/want_maps.tsv" "$work/got_maps.tsv" || fail "resume: maps differ"
    local thresholds='/"thresholds"/,/"threads"/{/"threads"/!p}'
    [ -s "$work/got.json" ] && [ "$(sed -n "$thresholds" "$work/want.json")" == \
        "$(sed -n "$thresholds" "$work/got.json")" ] || fail "resume: record's thresholds differ"
    [ ! -e "$work/ck" ] || fail "resume: the checkpoint was left after the last run"
}

# check_time_limit: --max-time 1 stops a job of 3 processes long before the
# end of a grid that no job here finishes: status 3, the message, the
# progress saved; a job of 2 resumes from it and stops at its own limit
# with more work saved.
check_time_limit() {
    local tl=(--threads 1 --checkpoint "$work/tl" --max-time 1 "$work/endless.txt")
    local ranks status before=0 done resumed
    rm -f "$work/tl" "$work/tl.prev"
    for ranks in 3 2; do
        checks=$((checks + 1))
        local what="--max-time 1 on -n $ranks"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" "${tl[@]}" \
            >"$work/got.out" 2>"$work/tl.err"
        status=$?
        [ "$status" -eq 3 ] || fail "$what: status $status, expected 3"
        [ ! -s "$work/got.out" ] || fail "$what: output '$(cat "$work/got.out")'"
        done=$(sed -n 's/^admixsweep-mpi: stopped before the time limit (--max-time 1) after \([0-9]*\) of .*/\1/p' \
            "$work/tl.err")
        [ -n "$done" ] && [ "$done" -gt "$before" ] ||
            fail "$what: no stop after more than $before units: $(cat "$work/tl.err")"
        [ "$(units_done "$work/tl")" == "$done" ] || fail "$what: the checkpoint does not hold $done units"
        if [ "$ranks" -eq 2 ]; then
            resumed=$(sed -n "s|^admixsweep-mpi: resuming from '$work/tl': \\([0-9]*\\) of .*|\\1|p" \
                "$work/tl.err")
            [ "$resumed" == "$before" ] || fail "$what: resumed from '$resumed' units, expected $before"
        fi
        before=${done:-0}
    done
    rm -f "$work/tl" "$work/tl.prev"
}

# check_lost_rank: SIGKILL to rank 2 of 3, as a lost node, once the sweep has
# saved progress: the job ends non-zero, writes no result (nothing on
# standard output, no table, no record) and keeps its last checkpoint; a job
# of 2 processes resumes from it and writes admixsweep's uninterrupted line,
# table and record counts.
check_lost_rank() {
    local dir=$work/lost
    rm -rf "$dir"
    mkdir "$dir"
    "$single" --quiet --breakdown "$dir/want.tsv" --record "$dir/want.json" "$work/long.txt" \
        >"$dir/want.out"
    local job=(--threads 1 --checkpoint "$dir/ck" --breakdown "$dir/got.tsv" --record
        "$dir/got.json" "$work/long.txt")
    checks=$((checks + 1))
    mpirun "${mpirun_flags[@]}" -n 3 "$shared" --checkpoint-every 0.005 "${job[@]}" \
        >"$dir/got.out" 2>"$dir/got.err" &
    local run=$! pid seen=0 status
    if await "lost rank: a checkpoint with progress" "$run" more_units_than "$dir/ck" 0 &&
        pid=$(rank_pid "$run" 2); then
        seen=$(saved_units "$dir/ck")
        kill -KILL "$pid"
    else
        fail "lost rank: no process of rank 2 found"
        kill "$run" 2>/dev/null
    fi
    await_end "$run"
    status=$?
    [ "$status" -ne 0 ] || fail "lost rank: the job ended with status 0"
    [ ! -s "$dir/got.out" ] || fail "lost rank: output '$(cat "$dir/got.out")'"
    [ ! -e "$dir/got.tsv" ] || fail "lost rank: the table was written"
    [ ! -e "$dir/got.json" ] || fail "lost rank: the record was written"
    [ "$seen" -gt 0 ] && [ "$(saved_units "$dir/ck")" -ge "$seen" ] ||
        fail "lost rank: the checkpoint of $seen units done was not kept"
    local temporaries
    temporaries=$(ls -A "$dir" | grep '^\.got\.\(tsv\|json\)\.admixsweep-' | tr '\n' ' ')
    # Outputs are written as unnamed files until they are complete: a job
    # killed while it writes them leaves no name behind.
    [ -z "$temporaries" ] || fail "lost rank: temporaries left: $temporaries"
    local got
    checks=$((checks + 1))
    got=$(timeout 300 mpirun "${mpirun_flags[@]}" -n 2 "$shared" "${job[@]}" 2>"$dir/got.err")
    status=$?
    [ "$status" -eq 0 ] || fail "lost rank: the job of 2 resuming ended with status $status"
    grep -q "^admixsweep-mpi: resuming from '$dir/ck" "$dir/got.err" ||
        fail "lost rank: the job of 2 did not resume: $(cat "$dir/got.err")"
    [ "$got" == "$(cat "$dir/want.out")" ] || fail "lost rank: line '$got', expected '$(cat "$dir/want.out")'"
    cmp -s "$dir/want.tsv" "$dir/got.tsv" || fail "lost rank: table differs"
    local thresholds='/"thresholds"/,/"threads"/{/"threads"/!p}'
    [ -s "$dir/got.json" ] && [ "$(sed -n "$thresholds" "$dir/want.json")" == \
        "$(sed -n "$thresholds" "$dir/got.json")" ] || fail "lost rank: record's thresholds differ"
    [ ! -e "$dir/ck" ] || fail "lost rank: the checkpoint was left after the last run"
}

for file in "${good[@]}"; do check "1 2" "$file"; done
check 2 --dry-run examples/parameter.txt
# A dry run refuses what the run refuses: every pair of maps over the cell limit.
awk 'NR == 30 || NR == 32 { $3 = 600 } { print }' examples/parameter.txt >"$work/wide_h.txt"
check 2 --dry-run --maps "$work/maps.tsv" "$work/wide_h.txt"
for file in "${bad[@]}"; do check 2 "$file"; done
check 2 --threads 0 examples/parameter.txt
check 2 --breakdown "$work/no/such/directory.tsv" examples/parameter.txt
check 2 --critical 0 examples/parameter.txt
check 2 --alpha 1 examples/parameter.txt
check "1 2" --critical 2.5 --alpha 5e-8 examples/parameter.txt
for file in examples/parameter.txt tests/e2e/fixtures/good/raising.txt; do
    check_breakdown "$file"
    check_breakdown "$file" --critical 2.5 --alpha 5e-8 --alpha 0.2
    check_record "$file"
    check_record "$file" --critical 2.5 --alpha 5e-8 --alpha 0.2
    check_report "$file" --alpha 5e-8
    check_maps "$file"
    check_maps "$file" --map t:p2 --map N:h1 --map h2:f11 --map h1:h2 --critical 2.5
done
check_maps "$work/large.txt" --map t:N --map h2:h1 --map p1:h1 --map N:h2
check_power examples/parameter.txt
check_power tests/e2e/fixtures/good/edges.txt --critical 2.5 --alpha 0.2
check 2 --power examples/parameter.txt examples/parameter.txt
check 2 --map t:t --maps "$work/x.tsv" examples/parameter.txt
# Outputs on the input, warnings made errors.
check 2 --breakdown examples/parameter.txt examples/parameter.txt
check 2 --strict tests/e2e/fixtures/good/edges.txt
for rank in 0 2; do check_stop "$rank"; done
for rank in 0 2; do check_stop "$rank" "$work/endless.txt"; done
# The clash of the checkpoint with each output, as in admixsweep.
check 2 --checkpoint "$work/clash.tsv" --maps "$work/clash.tsv" examples/parameter.txt
check 2 --checkpoint "$work/clash.tsv" --record "$work/clash.tsv.prev" examples/parameter.txt
check 2 --report "$work/clash.html" --maps "$work/clash.html" examples/parameter.txt
# A grid of 2.4e9 points: a few seconds on two threads.
awk 'NR == 2 || NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 25 } { print }' \
    examples/parameter.txt >"$work/long.txt"
check_resume "$work/long.txt"
check_resume "$work/long.txt" --alpha 5e-8 --critical 2.5
check_time_limit
check_lost_rank

if [ "$failures" -ne 0 ]; then
    echo "check_mpi: $failures of $checks runs differ from admixsweep" >&2
    exit 1
fi
echo "check_mpi: all $checks runs match admixsweep"
