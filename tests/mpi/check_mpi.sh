#!/bin/bash
# Checks that admixsweep-mpi gives exactly admixsweep's standard output and
# exit status, with 1, 2 and 3 processes and 1 or 2 threads each, on the
# example, the good fixtures, a grid of some 10^8 points, and bad inputs and
# options (whose message must appear once, from rank 0, on standard error);
# the same --breakdown and --plot files; and a sweep with --checkpoint
# stopped and resumed with other numbers of processes.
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
    want_out=$(cat "$work/want.out")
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
            [ "$(cat "$work/got.out")" == "$want_out" ] ||
                fail "$what: output '$(cat "$work/got.out")', expected '$want_out'"
            if [ "$want_status" -ne 0 ]; then
                local seen
                seen=$(grep -cxF -- "$want_err" "$work/got.err")
                [ "$seen" -eq 1 ] || fail "$what: message '$want_err' seen $seen times"
            fi
        done
    done
}

# check_breakdown FILE: the --breakdown table and the --plot picture of
# admixsweep-mpi with 1 and 3 processes are admixsweep's, byte for byte.
check_breakdown() {
    "$single" --quiet --breakdown "$work/want.tsv" --plot "$work/want.svg" "$1" >/dev/null
    for ranks in 1 3; do
        checks=$((checks + 1))
        rm -f "$work/got.tsv" "$work/got.svg"
        timeout 300 mpirun "${mpirun_flags[@]}" -n "$ranks" "$shared" --threads 2 \
            --breakdown "$work/got.tsv" --plot "$work/got.svg" "$1" >/dev/null 2>&1 ||
            fail "-n $ranks --breakdown $1: exit status $?"
        cmp -s "$work/want.tsv" "$work/got.tsv" || fail "-n $ranks --breakdown $1: table differs"
        cmp -s "$work/want.svg" "$work/got.svg" || fail "-n $ranks --plot $1: picture differs"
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

# check_resume FILE: a sweep with --checkpoint begun by admixsweep (stopped by
# SIGTERM), continued by admixsweep-mpi with 3, then 2 processes (stopped by
# --max-time, then by SIGUSR1, which mpirun forwards to every process) and
# finished with 1 gives admixsweep's uninterrupted line and table.
check_resume() {
    local want got status
    want=$("$single" --quiet --breakdown "$work/want.tsv" "$1")
    rm -f "$work/ck" "$work/ck.prev" "$work/got.tsv"
    # Checkpoints every 0.2 s: several stretches in each run.
    local ck=(--checkpoint "$work/ck" --checkpoint-every 0.2 --breakdown "$work/got.tsv")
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
    [ ! -e "$work/ck" ] || fail "resume: the checkpoint was left after the last run"
}

for file in "${good[@]}"; do check "1 2" "$file"; done
for file in "${bad[@]}"; do check 2 "$file"; done
check 2 --threads 0 examples/parameter.txt
check 2 --breakdown "$work/no/such/directory.tsv" examples/parameter.txt
for file in examples/parameter.txt tests/e2e/fixtures/good/raising.txt; do check_breakdown "$file"; done
# A grid of 2.4e9 points: a few seconds on two threads.
awk 'NR == 2 || NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 25 } { print }' \
    examples/parameter.txt >"$work/long.txt"
check_resume "$work/long.txt"


if [ "$failures" -ne 0 ]; then
    echo "check_mpi: $failures of $checks runs differ from admixsweep" >&2
    exit 1
fi
echo "check_mpi: all $checks runs match admixsweep"
