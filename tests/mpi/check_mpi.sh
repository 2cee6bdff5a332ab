#!/bin/bash
# Checks that admixsweep-mpi gives exactly admixsweep's standard output and
# exit status, with 1, 2 and 3 processes and 1 or 2 threads each, on the
# example, the good fixtures, a grid of some 10^8 points, and bad inputs and
# options (whose message must appear once, from rank 0, on standard error);
# the same --dry-run listing, the same --breakdown and --plot files, with and
# without extra critical values (--critical, --alpha), and a --record with the
# same counts and splits; the same --maps and --maps-plot files; outputs on the input refused and --strict as in
# admixsweep; SIGTERM to one process stopping them all; and a sweep with
# --checkpoint stopped and resumed with other numbers of processes, with and
# without extra critical values.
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

# check_stop RANK: SIGTERM to the process of RANK during a sweep of a few
# seconds stops every process: status 143, no report line, the message once,
# the earlier --breakdown file as it was and no temporary left.
awk 'NR == 2 { $3 = 21 } NR == 8 { $3 = 60 } NR == 30 || NR == 32 { $3 = 21 } { print }' \
    examples/parameter.txt >"$work/huge.txt"
check_stop() {
    local what="SIGTERM to rank $1"
    checks=$((checks + 1))
    echo "earlier table" >"$work/stop.tsv"
    mpirun "${mpirun_flags[@]}" -n 3 "$shared" --threads 2 --breakdown "$work/stop.tsv" \
        "$work/huge.txt" >"$work/got.out" 2>"$work/got.err" &
    local run=$! pid="" p
    for _ in $(seq 200); do
        ls -A "$work" | grep -q '^\.stop\.tsv\.admixsweep-' && break
        sleep 0.1
    done
    sleep 0.5
    for p in $(pgrep -f "^$shared "); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$1" && pid=$p
    done
    [ -n "$pid" ] || { fail "$what: no process of rank $1 found"; kill "$run"; wait "$run"; return; }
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

# signal_after SECONDS SIGNAL COMMAND...: runs COMMAND (standard error to
# $work/resume.err), sends it SIGNAL after SECONDS and returns its status.
signal_after() {
    local delay=$1 signal=$2
    shift 2
    "$@" >/dev/null 2>"$work/resume.err" &
    local pid=$!
    sleep "$delay"
    kill "-$signal" "$pid"
    wait "$pid"
}

# check_resume FILE [OPTION...]: a sweep with --checkpoint begun by admixsweep
# (stopped by SIGTERM), continued by admixsweep-mpi with 3, then 2 processes
# (stopped by --max-time, then by SIGUSR1, which mpirun forwards to every
# process) and finished with 1 gives admixsweep's uninterrupted line, table
# and the record's counts and split at every critical value (OPTIONs: more
# critical values, given to every run).
check_resume() {
    local want got status
    local file=$1
    shift
    local maps=(--map t:p2 --map h1:N --map h2:g --map h1:h2)
    want=$("$single" --quiet --breakdown "$work/want.tsv" --record "$work/want.json" "$@" \
        "${maps[@]}" --maps "$work/want_maps.tsv" "$file")
    rm -f "$work/ck" "$work/ck.prev" "$work/got.tsv" "$work/got.json" "$work/got_maps.tsv"
    # Checkpoints every 0.2 s: several stretches in each run.
    local ck=(--checkpoint "$work/ck" --checkpoint-every 0.2 --breakdown "$work/got.tsv"
        --record "$work/got.json" "$@" "${maps[@]}" --maps "$work/got_maps.tsv")
    set -- "$file"
    signal_after 0.5 TERM "$single" --threads 2 "${ck[@]}" "$1"
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 3 ] || fail "resume: admixsweep stopped with status $status, expected 3"
    timeout 300 mpirun "${mpirun_flags[@]}" -n 3 "$shared" --threads 1 "${ck[@]}" --max-time 1 \
        "$1" >/dev/null 2>"$work/resume.err"
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 3 ] || fail "resume: -n 3 --max-time 1 ended with status $status, expected 3"
    grep -q "^admixsweep-mpi: resuming from '$work/ck'" "$work/resume.err" ||
        fail "resume: -n 3 did not resume from the checkpoint of admixsweep"
    signal_after 0.7 USR1 mpirun "${mpirun_flags[@]}" -n 2 "$shared" --threads 2 "${ck[@]}" "$1"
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
    check_maps "$file"
    check_maps "$file" --map t:p2 --map N:h1 --map h2:f11 --map h1:h2 --critical 2.5
done
check_maps "$work/large.txt" --map t:N --map h2:h1 --map p1:h1 --map N:h2
check 2 --map t:t --maps "$work/x.tsv" examples/parameter.txt
# Outputs on the input, warnings made errors.
check 2 --breakdown examples/parameter.txt examples/parameter.txt
check 2 --strict tests/e2e/fixtures/good/edges.txt
for rank in 0 2; do check_stop "$rank"; done
# A grid of 2.4e9 points: a few seconds on two threads.
awk 'NR == 2 || NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 25 } { print }' \
    examples/parameter.txt >"$work/long.txt"
check_resume "$work/long.txt"
check_resume "$work/long.txt" --alpha 5e-8 --critical 2.5

if [ "$failures" -ne 0 ]; then
    echo "check_mpi: $failures of $checks runs differ from admixsweep" >&2
    exit 1
fi
echo "check_mpi: all $checks runs match admixsweep"
