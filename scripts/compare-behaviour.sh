#!/bin/bash
# Runs two builds of admixsweep side by side on the same inputs and reports
# every difference in what they do: a developer's check that a refactor
# changed no behaviour.
#
# Usage: scripts/compare-behaviour.sh OLD_BIN NEW_BIN [OLD_MPI_BIN NEW_MPI_BIN]
#   each argument a program or the bin/ directory that holds it, e.g.
#   scripts/compare-behaviour.sh /work/old-build/bin build/bin \
#       /work/old-build-mpi/bin build-mpi/bin
#   JOBS=N cases at a time (default 4); KEEP=1 keeps the scratch tree
#   (its path is printed; each case's old.n/ and new.n/ are what was
#   compared); ONLY=REGEX runs only the cases whose name matches (awk ERE).
# The new programs: make build JOBS=4 (build/bin), and for MPI
#   cmake -S . -B build-mpi -DCMAKE_BUILD_TYPE=Release -DADMIXSWEEP_MPI=ON
#   cmake --build build-mpi -j4 --target admixsweep admixsweep-mpi
# About three minutes with JOBS=4 and the MPI programs.
# Exit status 0 when every case behaved identically (the expected
# differences below aside), 1 when some case differed, 2 for a bad command
# line or a failed set-up. The last line is the summary: cases run,
# identical, differing.
#
# Each case runs the old program, then the new one, in a fresh scratch
# directory holding the same files under the same names, at the same path,
# with the program reached through the same path (a symbolic link switched
# from the old program to the new), standard input /dev/null unless the case
# gives one. Compared after each pair of runs: the exit status, standard
# output, standard error, and every file and directory the scratch directory
# then holds (type, permission bits, symbolic link target, bytes); inputs
# included, so a run that touched one shows too.
#
# The cases: every file of tests/e2e/fixtures (good/, bad/, breakdown/,
# maps/), examples/parameter.txt and every file of tests/fuzz/corpus/ as the
# parameter file, named, as the default parameter.txt and on standard input,
# each without options, with --dry-run, --strict, every output, --dry-run with
# every output, --threads 1 and 4, extra critical values, --checkpoint (fresh
# and stopped at once); then every option alone and in combinations on the
# example, --help and --version, a table of bad command lines (one per usage
# message of the option parser, clashing outputs, outputs on the parameter
# file, missing or unwritable places), checkpoints (resumed from checkpoints
# that the old program left when stopped by --max-time, stopped again, with
# other options, damaged, locked), runs on a terminal (script(1)), runs
# stopped by each stop signal, failed writes (/dev/full, a closed standard
# output, ulimit -f); with the MPI programs, admixsweep-mpi under mpirun with
# 1, 2 and 3 processes on a handful of fixtures and options.
#
# Normalised before the comparison, since they differ between any two runs,
# and nothing else:
#   - in every file and stream: the values of the JSON fields "started",
#     "finished" (times), "elapsed_seconds", "elapsed_seconds_total",
#     "estimated_seconds" (durations and the dry run's estimate) in records
#     and checkpoints; the figure of the dry run's "estimate<TAB>about N s"
#     line (the thread count after it is kept); the number after "pid"
#     (checkpoint locks and their messages); the date after the parameter
#     file's SHA-256 in the SVG plots ("(SHA-256 ...), YYYY-MM-DD");
#   - a checkpoint's last line "sha256 <hex>": checked against the lines
#     above it in each run, then written as valid or wrong (a checkpoint's
#     checksum covers its elapsed time);
#   - on a terminal (standard output and error are then one stream): CR LF
#     read as LF, each line reduced to what follows its last CR (the progress
#     line and its erasure, whose figures are the machine's speed), the time
#     of the closing summary ("N points in T s,");
#   - under mpirun: the job number and rank in mpirun's own "Process name:
#     [[JOB,1],RANK]" (which process ended first).
# The program path and the working directory need no normalising: both
# programs run as the same path in the same directory.
#
# Not covered (they differ from run to run by design): a checkpointed run
# stopped by a signal or --max-time part way (how far it got; a checkpoint
# stopped at once, --max-time 1e-9, is deterministic and covered, and the
# resumed runs start from checkpoints the old program left part way),
# --checkpoint-every's periodic saves, the figures of the progress line.

set -uo pipefail

# ---------------------------------------------------------------------------
# Expected differences: cases in which the new program is meant to behave
# otherwise (a fault the refactor mends). A case listed here that differs is
# reported as "expected difference", not as a failure.
#   case name<TAB>why
EXPECTED_DIFFERENCES='
'
# ---------------------------------------------------------------------------

script=$(readlink -f "$0")
root=$(cd "$(dirname "$script")/.." && pwd)

# ----- helpers the cases call (worker side) --------------------------------
# The helpers write RES/stdout, RES/stderr and RES/status; a case that runs
# the program more than once sets STEP=NAME to keep each run's apart
# (RES/stdout.NAME, ...).
#
# P ARGS...: the program with ARGS; OUTTO=FILE sends standard output to FILE,
# CLOSEOUT=1 closes it.
P() {
    local s=${STEP:+.$STEP}
    if [ -n "${CLOSEOUT:-}" ]; then
        timeout -k 5 120 "$BIN" "$@" >&- 2>"$RES/stderr$s"
    else
        timeout -k 5 120 "$BIN" "$@" >"${OUTTO:-$RES/stdout$s}" 2>"$RES/stderr$s"
    fi
    echo $? >"$RES/status$s"
}

# M K ARGS...: admixsweep-mpi with ARGS under mpirun -n K.
M() {
    local ranks=$1
    shift
    local flags=(--oversubscribe --bind-to none)
    [ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
    local s=${STEP:+.$STEP}
    timeout -k 5 300 mpirun "${flags[@]}" -n "$ranks" "$MBIN" "$@" >"$RES/stdout$s" 2>"$RES/stderr$s"
    echo $? >"$RES/status$s"
}

# T ARGS...: the program on a terminal (standard output and error on it).
T() {
    local line
    line=$(printf '%q ' "$BIN" "$@")
    timeout -k 5 120 script -qec "$line" /dev/null >"$RES/stdout" 2>"$RES/stderr" </dev/null
    echo $? >"$RES/status"
    : >"$RES/terminal"
}

# SIG NAME ARGS...: the program with ARGS, given signal NAME as soon as it
# has its handler for NAME in place (seen in /proc, polled), not after a
# guessed delay. The signals a shell leaves ignored in a background job are
# set back to their defaults first.
SIG() {
    local name=$1
    shift
    local number real pid mask polls=0
    number=$(kill -l "$name")
    real=$(readlink -f "$BIN")
    perl -e '$SIG{$_} = "DEFAULT" for qw(INT TERM HUP USR1); exec @ARGV or exit 127' -- \
        "$BIN" "$@" >"$RES/stdout" 2>"$RES/stderr" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && [ "$polls" -lt 12000 ]; do
        if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$real" ]; then
            mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
            [ -n "$mask" ] && (((16#$mask >> (number - 1)) & 1)) && break
        fi
        polls=$((polls + 1))
        sleep 0.005
    done
    kill -s "$name" "$pid" 2>/dev/null
    wait "$pid"
    echo $? >"$RES/status"
}

# normalise FILE [terminal]: FILE with the fields listed in the header
# normalised, on standard output.
normalise() {
    perl -e '
        use strict;
        use Digest::SHA qw(sha256_hex);
        my $terminal = $ARGV[1] // "";
        open(my $in, "<", $ARGV[0]) or die "$ARGV[0]: $!";
        binmode $in;
        local $/;
        my $t = <$in> // "";
        if ($t =~ /\A(.*\n)sha256 ([0-9a-f]{64})\n\z/s) {
            my ($body, $sum) = ($1, $2);
            $t = $body . "sha256 "
              . (sha256_hex($body) eq $sum ? "<valid checksum>" : "<WRONG checksum $sum>") . "\n";
        }
        $t =~ s/("(?:started|finished)":\s*)"[^"]*"/$1"<time>"/g;
        $t =~ s/("(?:elapsed_seconds|elapsed_seconds_total|estimated_seconds)":\s*)-?[0-9][0-9.eE+-]*/$1<seconds>/g;
        $t =~ s/^(estimate\tabout ).*( on \d+ threads?\r?)$/$1<estimate>$2/mg;
        $t =~ s/\bpid \d+/pid <pid>/g;
        $t =~ s/(\(SHA-256 [0-9a-f]{64}\), )\d{4}-\d\d-\d\d/$1<date>/g;
        $t =~ s/(Process name: )\[\[\d+,\d+\],\d+\]/$1<job and rank>/g;
        if ($terminal eq "terminal") {
            $t =~ s/\r\n/\n/g;
            $t =~ s/^[^\n]*\r//mg;
            $t =~ s/( points in )[0-9.:]+( s)?,/$1<time>,/g;
        }
        binmode STDOUT;
        print $t;
    ' "$@"
}

# snapshot SIDE: the run's results and the scratch directory's files,
# normalised, in $case_dir/SIDE.n.
snapshot() {
    local side=$1 res=$case_dir/$1.r dir=$case_dir/$1.d out=$case_dir/$1.n
    local terminal=""
    [ -e "$res/terminal" ] && terminal=terminal
    mkdir -p "$out/files"
    [ -e "$res/status" ] || ls "$res" | grep -q '^status\.' || echo "no status (the case did not run)" >"$res/status"
    local f
    for f in "$res"/*; do
        [ "$(basename "$f")" = terminal ] || normalise "$f" $terminal >"$out/$(basename "$f")"
    done
    (cd "$dir" && find . -mindepth 1 -printf '%y %m %P%l\n' | LC_ALL=C sort) >"$out/listing"
    (cd "$dir" && find . -mindepth 1 -type f -printf '%P\n') | while IFS= read -r f; do
        mkdir -p "$out/files/$(dirname -- "$f")"
        normalise "$dir/$f" >"$out/files/$f" 2>/dev/null || echo "(unreadable)" >"$out/files/$f"
    done
}

# run_case N: case N of the table, old then new, compared; the verdict in
# $case_dir/verdict, the differences in $case_dir/diff.
run_case() {
    local line id prep cmd side
    line=$(sed -n "$1p" "$WORK/cases")
    IFS=$'\t' read -r id prep cmd <<<"$line"
    case_dir=$WORK/c/$id
    mkdir -p "$case_dir/bin"
    for side in old new; do
        local program mpi_program
        if [ $side = old ]; then program=$OLD mpi_program=$OLD_MPI; else program=$NEW mpi_program=$NEW_MPI; fi
        ln -sfn "$program" "$case_dir/bin/admixsweep"
        [ -n "$mpi_program" ] && ln -sfn "$mpi_program" "$case_dir/bin/admixsweep-mpi"
        rm -rf "$case_dir/d"
        mkdir -p "$case_dir/d" "$case_dir/$side.r"
        (
            cd "$case_dir/d" || exit 1
            exec </dev/null
            BIN=$case_dir/bin/admixsweep MBIN=$case_dir/bin/admixsweep-mpi RES=$case_dir/$side.r
            eval "$prep" >"$case_dir/$side.prep" 2>&1 || { echo "set-up failed" >"$RES/status"; exit 0; }
            eval "$cmd"
            # A helper left in the background (a writer no run read from).
            kill $(jobs -p) 2>/dev/null
        )
        # Anything left writable for the listing and the clean-up.
        chmod -R u+rwX "$case_dir/d" 2>/dev/null
        mv "$case_dir/d" "$case_dir/$side.d"
        snapshot $side
    done
    if diff -r -u "$case_dir/old.n" "$case_dir/new.n" >"$case_dir/diff" 2>&1; then
        echo identical >"$case_dir/verdict"
    else
        echo differing >"$case_dir/verdict"
    fi
}

if [ "${1:-}" = "--case" ]; then
    run_case "$2"
    exit 0
fi

# ----- the main side ---------------------------------------------------------
usage() {
    echo "usage: scripts/compare-behaviour.sh OLD_BIN NEW_BIN [OLD_MPI_BIN NEW_MPI_BIN]" >&2
    exit 2
}
[ $# -eq 2 ] || [ $# -eq 4 ] || usage

# program ARG NAME: ARG itself, or ARG/NAME when ARG is a directory; absolute.
program() {
    local p=$1
    [ -d "$p" ] && p=$p/$2
    [ -x "$p" ] && [ -f "$p" ] || { echo "compare-behaviour: no program $p" >&2; exit 2; }
    readlink -f "$p"
}
OLD=$(program "$1" admixsweep) || exit 2
NEW=$(program "$2" admixsweep) || exit 2
OLD_MPI="" NEW_MPI=""
if [ $# -eq 4 ]; then
    OLD_MPI=$(program "$3" admixsweep-mpi) || exit 2
    NEW_MPI=$(program "$4" admixsweep-mpi) || exit 2
fi
JOBS=${JOBS:-4}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/compare-behaviour.XXXXXX")
if [ -z "${KEEP:-}" ]; then
    trap 'chmod -R u+rwX "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
else
    echo "compare-behaviour: scratch tree $WORK"
fi
DATA=$WORK/data SEEDS=$WORK/seeds
mkdir -p "$DATA" "$SEEDS" "$WORK/c"
export WORK DATA SEEDS OLD NEW OLD_MPI NEW_MPI ROOT=$root FIX=$root/tests/e2e/fixtures

# ----- generated inputs ------------------------------------------------------
example=$root/examples/parameter.txt
# About 10^8 points: a resumed run is short, a run stopped by --max-time on
# one thread leaves work undone.
awk 'NR == 2 { $3 = 7 } NR == 8 { $3 = 9 } NR == 30 || NR == 32 { $3 = 21 } { print }' \
    "$example" >"$DATA/large.txt"
# About 10^14 points: no run ends before a signal sent as the sweep starts.
awk 'NR == 2 || NR == 8 || NR == 30 { $3 = 999 } { print }' "$example" >"$DATA/huge.txt"
# The example with another t: another SHA-256.
awk 'NR == 2 { $1 = 0.2 } { print }' "$example" >"$DATA/other.txt"
# Six extra critical values (the most there may be), and seven.
six="--critical 1 --critical 2 --critical 3 --critical 5 --critical 8 --critical 13"

# Checkpoints to resume from, left by the old program stopped part way by
# --max-time (how far it got does not matter: both programs start from the
# same file). seed NAME PROGRAM... -- OPTIONS: $SEEDS/NAME.
seed() {
    local name=$1
    shift
    local launcher=()
    while [ "$1" != -- ]; do launcher+=("$1"); shift; done
    shift
    local dir=$WORK/seeding-$name limit
    for limit in 0.3 0.5 0.8 1.2 2 1e-9; do
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$DATA/large.txt" "$dir/"
        (cd "$dir" && "${launcher[@]}" --threads 1 --checkpoint ck --max-time "$limit" "$@" large.txt \
            >/dev/null 2>&1 </dev/null)
        if [ -f "$dir/ck" ] && { ! grep -q '^"done": \[\]' "$dir/ck" || [ $limit = 1e-9 ]; }; then
            cp "$dir/ck" "$SEEDS/$name"
            grep -q '^"done": \[\]' "$dir/ck" && echo "compare-behaviour: note: seed $name holds no finished work"
            return 0
        fi
    done
    echo "compare-behaviour: the old program left no checkpoint for seed $name" >&2
    exit 2
}
tallied_options="--breakdown b.tsv --plot p.svg --maps m.tsv --map t:N --record r.json --critical 10 --alpha 0.001"
seed plain "$OLD" --
seed tallied "$OLD" -- $tallied_options
seed record "$OLD" -- --record r.json
seed maps "$OLD" -- --maps m.tsv
mpi_flags="--oversubscribe --bind-to none"
[ "$(id -u)" -eq 0 ] && mpi_flags+=" --allow-run-as-root"
if [ -n "$OLD_MPI" ]; then
    seed mpi-plain mpirun $mpi_flags -n 2 "$OLD_MPI" --
    seed mpi-tallied mpirun $mpi_flags -n 2 "$OLD_MPI" -- $tallied_options
fi

# ----- the table of cases ----------------------------------------------------
# add NAME PREP COMMAND: PREP, shell run in the scratch directory, puts the
# files there; COMMAND runs the program once (P, M, T or SIG).
: >"$WORK/cases"
declare -A seen
add() {
    [ -z "${seen[$1]:-}" ] || { echo "compare-behaviour: case $1 twice" >&2; exit 2; }
    seen[$1]=1
    printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$WORK/cases"
}
ex='cp "$ROOT/examples/parameter.txt" parameter.txt'
large='cp "$DATA/large.txt" large.txt'
huge='cp "$DATA/huge.txt" huge.txt'
all_outputs="--breakdown b.tsv --plot p.svg --maps m.tsv --maps-plot mp.svg --record r.json"

# Every input file, with the common options.
inputs=("$root"/tests/e2e/fixtures/*/* "$example" "$root"/tests/fuzz/corpus/*)
for input in "${inputs[@]}"; do
    rel=${input#"$root"/}
    name=$(basename "$input")
    tag=$(echo "$rel" | sed 's,^tests/e2e/fixtures/,,; s,^tests/fuzz/corpus/,fuzz/,; s,^examples/,examples/,; s,[/.],-,g')
    copy="cp \"\$ROOT/$rel\" '$name'"
    add "in-$tag-plain" "$copy" "P '$name'"
    add "in-$tag-default" "cp \"\$ROOT/$rel\" parameter.txt" "P"
    add "in-$tag-stdin" "$copy" "P - <'$name'"
    add "in-$tag-stdin-outputs" "$copy" "P --record r.json --plot p.svg --maps-plot mp.svg - <'$name'"
    add "in-$tag-dry-run" "$copy" "P --dry-run '$name'"
    add "in-$tag-strict" "$copy" "P --strict '$name'"
    add "in-$tag-outputs" "$copy" "P $all_outputs '$name'"
    add "in-$tag-dry-run-outputs" "$copy" "P --dry-run $all_outputs '$name'"
    add "in-$tag-threads1" "$copy" "P --threads 1 --breakdown b.tsv '$name'"
    add "in-$tag-threads4" "$copy" "P --threads 4 --record r.json --maps m.tsv '$name'"
    add "in-$tag-critical" "$copy" "P --critical 2 --alpha 0.001 --breakdown b.tsv --record r.json '$name'"
    add "in-$tag-checkpoint" "$copy" "P --checkpoint ck --breakdown b.tsv '$name'"
    add "in-$tag-checkpoint-stop" "$copy" "P --checkpoint ck --max-time 1e-9 --record r.json '$name'"
done

# Every option alone, and together, on the example.
while IFS='|' read -r name args; do
    [ -n "$name" ] || continue
    add "opt-$name" "$ex" "P $args"
done <<EOF
none|
named|parameter.txt
quiet|--quiet
strict|--strict
dry-run|--dry-run
breakdown|--breakdown b.tsv
breakdown-eq|--breakdown=b.tsv
plot|--plot p.svg
maps|--maps m.tsv
maps-plot|--maps-plot mp.svg
record|--record r.json
all-outputs|$all_outputs --quiet
dry-run-breakdown|--dry-run --breakdown b.tsv
dry-run-plot|--dry-run --plot p.svg
dry-run-maps|--dry-run --maps m.tsv --map t:g
dry-run-maps-plot|--dry-run --maps-plot mp.svg
dry-run-record|--dry-run --record r.json
dry-run-critical|--dry-run --critical 10 --alpha 0.01 --record r.json
dry-run-checkpoint|--dry-run --checkpoint ck
dry-run-strict|--dry-run --strict
threads1|--threads 1
threads4|--threads 4
threads4-eq|--threads=4 --record r.json
threads4096|--threads 4096 --breakdown b.tsv
threads-twice|--threads 1 --threads 3 --record r.json
critical|--critical 10 --breakdown b.tsv
critical-eq|--critical=10 --record r.json
critical-default|--critical 3.8414 --breakdown b.tsv --record r.json
critical-order|--critical 20 --alpha 0.05 --critical 2 --breakdown b.tsv --plot p.svg --record r.json
critical-six|$six --breakdown b.tsv --maps m.tsv --map t:g --record r.json
critical-alone|--critical 10 --alpha 0.01
alpha|--alpha 5e-8 --breakdown b.tsv
alpha-eq|--alpha=0.01 --record r.json --plot p.svg
map-one|--map t:g --maps m.tsv
map-eq|--map=N:p1 --maps m.tsv
map-several|--map t:g --map N:p1 --map t:g --maps m.tsv --maps-plot mp.svg
map-reversed|--map g:t --maps m.tsv
map-aliases|--map theta:h1 --map f01:f22 --map h2:f11 --maps m.tsv
map-printed|--map 'h(1):h(2)' --map 'f0(1):f2(2)' --maps m.tsv
map-plot-only|--map p2:q2 --maps-plot mp.svg
maps-critical|--maps m.tsv --maps-plot mp.svg --critical 10 --alpha 0.001
maps-breakdown|--maps m.tsv --breakdown b.tsv --plot p.svg
last-output-wins|--breakdown a.tsv --breakdown b.tsv
help|--help
help-short|-h
version|--version
version-short|-V
help-version|--version --help
help-with-file|--help parameter.txt
help-after-bad|--threads 0 --help
bad-before-help|--bogus --help
dashdash|-- parameter.txt
checkpoint|--checkpoint ck
checkpoint-every|--checkpoint ck --checkpoint-every 1000
checkpoint-every-eq|--checkpoint ck --checkpoint-every=31536000
max-time|--checkpoint ck --max-time 1e6
max-time-stop|--checkpoint ck --max-time 1e-9
max-time-stop-outputs|--checkpoint ck --max-time 1e-9 $all_outputs --critical 10
restart-fresh|--checkpoint ck --restart
checkpoint-outputs|--checkpoint ck $all_outputs --critical 10 --alpha 0.001
checkpoint-subdir|--checkpoint sub/ck
EOF
add opt-checkpoint-subdir-made "$ex; mkdir sub" "P --checkpoint sub/ck --record r.json"
add opt-dashdash-odd-name "cp \"\$ROOT/examples/parameter.txt\" ./-odd.txt" "P -- -odd.txt"
add opt-dashdash-stdin "$ex" "P --record r.json -- - <parameter.txt"
add opt-dot-slash-dash "cp \"\$ROOT/examples/parameter.txt\" ./-" "P ./-"
add opt-stdin "$ex" "P - <parameter.txt"
add opt-stdin-all "$ex" "P $all_outputs --critical 10 - <parameter.txt"
add opt-stdin-dry-run "$ex" "P --dry-run --record r.json - <parameter.txt"
add opt-stdin-pipe "$ex" "cat parameter.txt | P --plot p.svg -"
add opt-stdin-empty "" "P - </dev/null"
add opt-stdin-closed "" "P - <&-"
add opt-stdin-directory "" "P - <."
add opt-replace-outputs "$ex; for f in b.tsv p.svg m.tsv mp.svg r.json; do echo earlier >\$f; done" "P $all_outputs"
add opt-keep-outputs-on-error "cp \"\$FIX/bad/image.png\" parameter.txt; for f in b.tsv r.json; do echo earlier >\$f; done" \
    "P --breakdown b.tsv --record r.json"
add opt-large "$large" "P --threads 4 $all_outputs --map t:h1 large.txt"
add opt-large-dry-run "$large" "P --dry-run --record r.json large.txt"

# Runs on a terminal: the progress line, the closing summary, --quiet.
add tty-plain "$ex" "T"
add tty-quiet "$ex" "T --quiet"
add tty-outputs "$ex" "T $all_outputs"
add tty-dry-run "$ex" "T --dry-run"
add tty-checkpoint "$ex" "T --checkpoint ck"
add tty-stop "$ex" "T --checkpoint ck --max-time 1e-9"
add tty-bad "$ex" "T --bogus"
add tty-large "$large" "T --threads 1 large.txt"
add tty-large-quiet "$large" "T --threads 1 --quiet large.txt"

# Stopped by a signal (as soon as its handler is in place).
add sig-term "$huge" "SIG TERM huge.txt"
add sig-int "$huge" "SIG INT --breakdown b.tsv --plot p.svg huge.txt"
add sig-hup "$huge" "SIG HUP --record r.json --maps m.tsv --map t:N huge.txt"
add sig-usr1 "$huge" "SIG USR1 --critical 10 --breakdown b.tsv huge.txt"
add sig-term-replace "$huge; echo earlier >b.tsv" "SIG TERM --breakdown b.tsv huge.txt"

# Failed writes.
add write-full "$ex" "OUTTO=/dev/full P"
add write-full-dry-run "$ex" "OUTTO=/dev/full P --dry-run"
add write-full-help "$ex" "OUTTO=/dev/full P --help"
add write-full-version "$ex" "OUTTO=/dev/full P --version"
add write-closed "$ex" "CLOSEOUT=1 P"
add write-closed-dry-run "$ex" "CLOSEOUT=1 P --dry-run"
add write-fsize-maps "$ex" "ulimit -f 8; P --maps m.tsv --record r.json"
add write-fsize-plot "$ex; echo earlier >p.svg" "ulimit -f 8; P --plot p.svg"
add write-fsize-checkpoint "$large" "ulimit -f 8; P --checkpoint ck --max-time 1e-9 --maps m.tsv large.txt"

# Bad command lines and bad places, on the example as parameter.txt:
# NAME|ARGS (PREP in the second table).
while IFS='|' read -r name args; do
    [ -n "$name" ] || continue
    add "bad-$name" "$ex" "P $args"
done <<'EOF'
unknown|--bogus
unknown-short|-x
unknown-after-file|parameter.txt --bogus
unknown-eq|--bogus=1
single-dash-word|-threads 2
threads-missing|--threads
threads-empty|--threads=
threads-then-option|--threads --quiet
threads-zero|--threads 0
threads-negative|--threads -1
threads-too-many|--threads 4097
threads-word|--threads abc
threads-fraction|--threads 1.5
threads-space|--threads ' 4'
threads-plus|--threads +4
threads-huge|--threads 99999999999999999999
quiet-value|--quiet=1
dry-run-value|--dry-run=yes
strict-value|--strict=x
restart-value|--checkpoint ck --restart=1
help-value|--help=1
version-value|--version=x
breakdown-missing|--breakdown
breakdown-empty|--breakdown=
breakdown-then-option|--breakdown --plot p.svg
breakdown-then-dashdash|--breakdown -- parameter.txt
plot-missing|--plot
plot-then-option|--plot --quiet
maps-missing|--maps
maps-plot-missing|--maps-plot
record-missing|--record
record-then-short|--record -V
checkpoint-missing|--checkpoint
checkpoint-every-missing|--checkpoint ck --checkpoint-every
checkpoint-every-zero|--checkpoint ck --checkpoint-every 0
checkpoint-every-over|--checkpoint ck --checkpoint-every 31536001
checkpoint-every-word|--checkpoint ck --checkpoint-every soon
max-time-missing|--checkpoint ck --max-time
max-time-empty|--checkpoint ck --max-time=
max-time-zero|--checkpoint ck --max-time 0
max-time-negative|--checkpoint ck --max-time -5
max-time-tiny|--checkpoint ck --max-time 1e-400
max-time-over|--checkpoint ck --max-time 1e10
max-time-word|--checkpoint ck --max-time abc
max-time-nan|--checkpoint ck --max-time nan
max-time-inf|--checkpoint ck --max-time inf
max-time-space|--checkpoint ck --max-time ' 5'
restart-alone|--restart
max-time-alone|--max-time 5
checkpoint-every-alone|--checkpoint-every 5
checkpoint-stdin|--checkpoint ck -
critical-missing|--critical
critical-empty|--critical=
critical-zero|--critical 0
critical-negative|--critical -1
critical-inf|--critical inf
critical-nan|--critical nan
critical-word|--critical abc
critical-tiny|--critical 1e-400
critical-huge|--critical 1e400
critical-trailing|--critical 5x
critical-seven|--critical 1 --critical 2 --critical 3 --critical 5 --critical 8 --critical 13 --critical 21
critical-seven-mixed|--critical 1 --critical 2 --critical 3 --alpha 0.1 --alpha 0.2 --alpha 0.3 --alpha 0.4
alpha-missing|--alpha
alpha-empty|--alpha=
alpha-zero|--alpha 0
alpha-one|--alpha 1
alpha-over|--alpha 2
alpha-negative|--alpha -0.1
alpha-tiny|--alpha 1e-400
alpha-word|--alpha x
alpha-nan|--alpha nan
map-missing|--maps m.tsv --map
map-empty|--maps m.tsv --map=
map-without-maps|--map t:g
map-without-maps-record|--map t:g --record r.json
map-one-symbol|--maps m.tsv --map t
map-same|--maps m.tsv --map t:t
map-same-alias|--maps m.tsv --map theta:theta
map-unknown|--maps m.tsv --map x:y
map-three|--maps m.tsv --map t:g:N
map-no-x|--maps m.tsv --map :g
map-no-y|--maps m.tsv --map t:
map-case|--maps m.tsv --map T:G
map-bad-index|--maps m.tsv --map 'h(1):h(3)'
map-second-bad|--maps m.tsv --map t:g --map g:zz
map-single-valued|--maps m.tsv --map 't:f0(1)' --map t:g
two-files|parameter.txt other.txt
two-files-dashdash|parameter.txt -- other.txt
missing-file|missing.txt
missing-dir|nodir/parameter.txt
directory|.
output-is-input|--breakdown parameter.txt
output-is-input-named|--plot parameter.txt parameter.txt
output-is-input-dot|--maps ./parameter.txt
output-is-input-absolute|--record "$PWD/parameter.txt"
output-is-input-dry-run|--dry-run --maps-plot parameter.txt
outputs-clash|--breakdown x.tsv --plot x.tsv
outputs-clash-dot|--maps x.tsv --maps-plot ./x.tsv
outputs-clash-record|--record x --breakdown x
outputs-clash-maps-record|--maps x --record x
outputs-clash-dry-run|--dry-run --record x --plot x
output-directory|--breakdown .
output-missing-dir|--breakdown nodir/b.tsv
output-not-a-dir|--record parameter.txt/r.json
outputs-missing-dir-late|--breakdown b.tsv --maps-plot nodir/mp.svg
clash-ck-input|--checkpoint parameter.txt
clash-ck-input-dot|--checkpoint ./parameter.txt
clash-ck-breakdown|--checkpoint ck --breakdown ck
clash-ck-plot-prev|--checkpoint ck --plot ck.prev
clash-ck-record-lock|--checkpoint ck --record ck.lock
clash-ck-maps-plot-tmp|--checkpoint ck --maps-plot ck.tmp
clash-ck-record|--checkpoint out.tsv --record out.tsv
clash-ck-maps-plot|--checkpoint out.tsv --maps-plot out.tsv
clash-ck-maps-prev|--checkpoint out.tsv --maps out.tsv.prev
clash-ck-dry-run|--dry-run --checkpoint out.tsv --maps out.tsv
checkpoint-missing-dir|--checkpoint nodir/ck
checkpoint-directory|--checkpoint .
EOF
add clash-ck-maps-same "$ex" "P --checkpoint out.tsv --maps out.tsv"
add clash-ck-maps-resumed "$ex; cp \"\$ROOT/examples/parameter.txt\" p2.txt" \
    "P --checkpoint out.tsv --max-time 1e-9 >/dev/null 2>&1; P --checkpoint out.tsv --maps out.tsv"
add bad-no-parameter-file "" "P"
add bad-no-parameter-file-outputs "" "P $all_outputs"
add bad-empty-file ": >parameter.txt" "P"
add bad-directory-file "mkdir parameter.txt" "P"
add bad-output-symlink "$ex; ln -s parameter.txt link.tsv" "P --breakdown link.tsv"
add bad-output-hardlink "$ex; ln parameter.txt hard.tsv" "P --maps hard.tsv"
add bad-output-dangling-symlink "$ex; ln -s nowhere/x dangling.tsv" "P --breakdown dangling.tsv"
add bad-output-stdin "$ex" "P --breakdown /dev/stdin - <parameter.txt"
add bad-output-read-only-dir "$ex; mkdir ro; chmod 555 ro" "P --breakdown ro/b.tsv --record ro/r.json"
add bad-output-read-only-file "$ex; echo earlier >b.tsv; chmod 444 b.tsv" "P --breakdown b.tsv"
add bad-unreadable-file "$ex; chmod 000 parameter.txt" "P"
add bad-parameter-fifo "$ex; mkfifo fifo" "timeout 60 cat parameter.txt >fifo & P --record r.json fifo"
add bad-output-proc "$ex" "P --breakdown /proc/b.tsv --record r.json"
add bad-checkpoint-proc "$ex" "P --checkpoint /proc/ck"
add bad-read-error "" "P /proc/self/mem"
add bad-read-error-checkpoint "" "P --checkpoint ck /proc/self/mem"
add bad-other-file "$ex; cp \"\$DATA/other.txt\" other.txt" "P other.txt --breakdown parameter.txt"

# Checkpoints: resumed from the old program's, with matching and other
# options, stopped again, damaged, locked.
resume() { add "ck-$1" "$large; cp \"\$SEEDS/$2\" ck$3" "P --checkpoint ck $4 large.txt"; }
resume plain plain "" ""
resume plain-threads1 plain "" "--threads 1"
resume plain-quiet plain "" "--quiet --threads 4"
resume plain-stop plain "" "--max-time 1e-9"
resume plain-every plain "" "--checkpoint-every 100 --max-time 1000"
resume plain-restart plain "" "--restart"
resume plain-restart-stop plain "" "--restart --max-time 1e-9"
resume plain-dry-run plain "" "--dry-run"
resume plain-dry-run-record plain "" "--dry-run --record r.json"
resume plain-add-record plain "" "--record r.json"
resume plain-add-breakdown plain "" "--breakdown b.tsv"
resume plain-add-maps plain "" "--maps m.tsv"
resume plain-add-critical plain "" "--critical 10"
resume plain-add-plot plain "" "--plot p.svg"
resume plain-prev plain ".prev" ""
resume plain-prev-stop plain ".prev" "--max-time 1e-9"
resume tallied tallied "" "$tallied_options"
resume tallied-stop tallied "" "$tallied_options --max-time 1e-9"
resume tallied-dry-run tallied "" "--dry-run $tallied_options"
resume tallied-restart tallied "" "--restart $tallied_options"
resume tallied-renamed-outputs tallied "" "--breakdown b2.tsv --plot p2.svg --maps m2.tsv --map t:N --record r2.json --critical 10 --alpha 0.001"
resume tallied-no-plot tallied "" "--breakdown b.tsv --maps m.tsv --map t:N --record r.json --critical 10 --alpha 0.001"
resume tallied-other-map tallied "" "--breakdown b.tsv --plot p.svg --maps m.tsv --map t:g --record r.json --critical 10 --alpha 0.001"
resume tallied-other-critical tallied "" "--breakdown b.tsv --plot p.svg --maps m.tsv --map t:N --record r.json --critical 11 --alpha 0.001"
resume tallied-critical-order tallied "" "--breakdown b.tsv --plot p.svg --maps m.tsv --map t:N --record r.json --alpha 0.001 --critical 10"
resume tallied-drop-all tallied "" ""
resume tallied-drop-all-dry-run tallied "" "--dry-run"
resume record record "" "--record r.json"
resume record-drop record "" ""
resume record-dry-run-drop record "" "--dry-run"
resume record-other-name record "" "--record other.json"
resume maps maps "" "--maps m.tsv"
resume maps-plot-instead maps "" "--maps-plot mp.svg"
resume maps-one-map maps "" "--maps m.tsv --map t:g"
add ck-other-parameter-file "cp \"\$DATA/other.txt\" large.txt; cp \"\$SEEDS/plain\" ck" "P --checkpoint ck large.txt"
add ck-other-parameter-file-restart "cp \"\$DATA/other.txt\" large.txt; cp \"\$SEEDS/plain\" ck" "P --checkpoint ck --restart large.txt"
add ck-flipped-byte "$large; cp \"\$SEEDS/plain\" ck; perl -pi -e 's/\"segments\": 1/\"segments\": 2/' ck" "P --checkpoint ck large.txt"
add ck-flipped-byte-prev "$large; cp \"\$SEEDS/plain\" ck.prev; cp \"\$SEEDS/plain\" ck; perl -pi -e 's/\"segments\": 1/\"segments\": 2/' ck" "P --checkpoint ck large.txt"
add ck-truncated "$large; head -c 200 \"\$SEEDS/plain\" >ck" "P --checkpoint ck large.txt"
add ck-empty "$large; : >ck" "P --checkpoint ck large.txt"
add ck-not-a-checkpoint "$large; echo 'results, not a checkpoint' >ck" "P --checkpoint ck large.txt"
add ck-not-a-checkpoint-restart "$large; echo 'results, not a checkpoint' >ck" "P --checkpoint ck --restart large.txt"
add ck-not-a-checkpoint-dry-run "$large; echo 'results, not a checkpoint' >ck" "P --dry-run --checkpoint ck large.txt"
add ck-other-version "$large; perl -0777 -pe 'use Digest::SHA qw(sha256_hex); s/\"version\": \"[^\"]*\"/\"version\": \"0.0.1\"/; s/sha256 [0-9a-f]{64}\n\z//; \$_ .= \"sha256 \" . sha256_hex(\$_) . \"\n\"' \"\$SEEDS/plain\" >ck" "P --checkpoint ck large.txt"
add ck-directory "$large; mkdir ck" "P --checkpoint ck large.txt"
add ck-prev-directory "$large; mkdir ck.prev" "P --checkpoint ck large.txt"
add ck-lock-not-a-lock "$large; echo 'my notes' >ck.lock" "P --checkpoint ck large.txt"
add ck-lock-other-host "$large; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "P --checkpoint ck large.txt"
add ck-lock-other-host-dry-run "$large; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "P --dry-run --checkpoint ck large.txt"
add ck-lock-live "$large; echo \"admixsweep checkpoint lock: pid 1 host \$(hostname)\" >ck.lock" "P --checkpoint ck large.txt"
add ck-lock-stale "$large; cp \"\$SEEDS/plain\" ck; echo \"admixsweep checkpoint lock: pid 4194303 host \$(hostname)\" >ck.lock" "P --checkpoint ck large.txt"
add ck-lock-empty "$large; : >ck.lock" "P --checkpoint ck large.txt"
# A lock held (flock) by another process, here the case's shell.
held="exec 9<ck.lock; flock -x 9;"
add ck-lock-held "$large; cp \"\$SEEDS/plain\" ck; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "$held P --checkpoint ck large.txt 9<&-"
add ck-lock-held-no-holder-yet "$large; : >ck.lock" "$held P --checkpoint ck large.txt 9<&-"
add ck-lock-held-dry-run "$large; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "$held P --dry-run --checkpoint ck large.txt 9<&-"
add ck-lock-held-restart "$large; cp \"\$SEEDS/plain\" ck; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "$held P --checkpoint ck --restart $all_outputs large.txt 9<&-"
add ck-parameter-char-device "" "P --checkpoint ck /dev/null"
add ck-parameter-directory "mkdir p.txt" "P --checkpoint ck p.txt"
add ck-parameter-pipe "$ex" "P --checkpoint ck <(cat parameter.txt)"
add ck-parameter-fifo "$ex; mkfifo fifo" "timeout 60 cat parameter.txt >fifo & P --checkpoint ck fifo"
add ck-read-only-dir "$large; mkdir ro; cp \"\$SEEDS/plain\" ro/ck; chmod 555 ro" "P --checkpoint ro/ck large.txt"
add ck-temporary-left "$large; cp \"\$SEEDS/plain\" ck; echo junk >ck.tmp" "P --checkpoint ck large.txt"
# Stopped at once, then resumed, by the same program: its own checkpoint
# (kept as ck.1 for the comparison) read back.
for pair in "plain|" "record|--record r.json" "maps|--maps m.tsv" "tallied|$tallied_options"; do
    options=${pair#*|}
    add "ck-own-${pair%%|*}" "$large" "STEP=1 P --checkpoint ck --max-time 1e-9 $options large.txt; cp ck ck.1; STEP=2 P --checkpoint ck $options large.txt"
done
add ck-own-twice "$large" "STEP=1 P --checkpoint ck --max-time 1e-9 large.txt; STEP=2 P --checkpoint ck --max-time 1e-9 large.txt; cp ck ck.2; cp ck.prev ck.prev.2; STEP=3 P --checkpoint ck large.txt"
add ck-own-restart "$large" "STEP=1 P --checkpoint ck --max-time 1e-9 --record r.json large.txt; STEP=2 P --checkpoint ck --restart large.txt"

# The MPI program under mpirun, on a handful of fixtures and options.
if [ -n "$OLD_MPI" ]; then
    mpi_inputs=("$example" "$FIX/good/small.txt" "$FIX/good/nan.txt" "$FIX/good/edges.txt"
        "$FIX/maps/mixed-nan.txt" "$root/tests/fuzz/corpus/bad-non-numeric.txt")
    for input in "${mpi_inputs[@]}"; do
        rel=${input#"$root"/}
        name=$(basename "$input")
        tag=$(basename "$name" .txt)
        copy="cp \"\$ROOT/$rel\" '$name'"
        for n in 1 2 3; do
            add "mpi-$tag-none-n$n" "$copy" "M $n '$name'"
            add "mpi-$tag-outputs-n$n" "$copy" "M $n --threads 2 $all_outputs --critical 10 '$name'"
            add "mpi-$tag-record-n$n" "$copy" "M $n --threads 1 --record r.json '$name'"
            add "mpi-$tag-dry-run-n$n" "$copy" "M $n --threads 2 --dry-run --record r.json --breakdown b.tsv '$name'"
            add "mpi-$tag-checkpoint-n$n" "$copy" "M $n --threads 2 --checkpoint ck --breakdown b.tsv --maps m.tsv '$name'"
            add "mpi-$tag-checkpoint-stop-n$n" "$copy" "M $n --threads 2 --checkpoint ck --max-time 1e-9 --record r.json '$name'"
            add "mpi-$tag-strict-n$n" "$copy" "M $n --threads 2 --strict '$name'"
        done
    done
    for n in 1 2 3; do
        add "mpi-large-n$n" "$large" "M $n --threads 2 --breakdown b.tsv --record r.json large.txt"
        add "mpi-resume-plain-n$n" "$large; cp \"\$SEEDS/mpi-plain\" ck" "M $n --threads 2 --checkpoint ck large.txt"
        add "mpi-resume-plain-stop-n$n" "$large; cp \"\$SEEDS/mpi-plain\" ck" "M $n --threads 2 --checkpoint ck --max-time 1e-9 large.txt"
        add "mpi-resume-tallied-n$n" "$large; cp \"\$SEEDS/mpi-tallied\" ck" "M $n --threads 2 --checkpoint ck $tallied_options large.txt"
        add "mpi-resume-mismatch-n$n" "$large; cp \"\$SEEDS/mpi-plain\" ck" "M $n --threads 2 --checkpoint ck --record r.json large.txt"
        add "mpi-resume-single-seed-n$n" "$large; cp \"\$SEEDS/plain\" ck" "M $n --threads 2 --checkpoint ck large.txt"
        add "mpi-bogus-n$n" "$ex" "M $n --bogus"
        add "mpi-threads-zero-n$n" "$ex" "M $n --threads 0"
        add "mpi-help-n$n" "$ex" "M $n --help"
        add "mpi-version-n$n" "$ex" "M $n --version"
        add "mpi-output-is-input-n$n" "$ex" "M $n --breakdown parameter.txt"
        add "mpi-missing-file-n$n" "" "M $n --threads 2 missing.txt"
        add "mpi-stdin-n$n" "$ex" "M $n --threads 2 - <parameter.txt"
        add "mpi-ck-lock-other-host-n$n" "$ex; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "M $n --threads 2 --checkpoint ck"
    done
    add mpi-own-stop-resume "$large" "STEP=1 M 2 --threads 2 --checkpoint ck --max-time 1e-9 $tallied_options large.txt; cp ck ck.1; STEP=2 M 3 --threads 1 --checkpoint ck $tallied_options large.txt"
    add mpi-own-stop-resume-single "$large" "STEP=1 M 3 --threads 1 --checkpoint ck --max-time 1e-9 --record r.json large.txt; cp ck ck.1; STEP=2 P --checkpoint ck --record r.json large.txt"
    add mpi-ck-lock-held "$large; echo 'admixsweep checkpoint lock: pid 4242 host node07' >ck.lock" "$held M 2 --threads 1 --checkpoint ck large.txt 9<&-"
    add mpi-clash-ck-maps-n1 "$ex" "M 1 --checkpoint out.tsv --maps out.tsv"
    add mpi-clash-ck-maps-n2 "$ex" "M 2 --threads 2 --checkpoint out.tsv --maps out.tsv"
    add mpi-clash-ck-record-n2 "$ex" "M 2 --threads 2 --checkpoint out.tsv --record out.tsv"
fi

# ----- run them --------------------------------------------------------------
if [ -n "${ONLY:-}" ]; then
    awk -F'\t' -v re="$ONLY" '$1 ~ re' "$WORK/cases" >"$WORK/cases.only"
    mv "$WORK/cases.only" "$WORK/cases"
fi
total=$(wc -l <"$WORK/cases")
[ "$total" -gt 0 ] || { echo "compare-behaviour: no case to run" >&2; exit 2; }
seq 1 "$total" | xargs -P "$JOBS" -I{} "$script" --case {}

# ----- the report -------------------------------------------------------------
identical=0 differing=0 expected=0 unexpected_same=()
while IFS=$'\t' read -r id _; do
    dir=$WORK/c/$id
    verdict=$(cat "$dir/verdict" 2>/dev/null || echo "not run")
    why=$(printf '%s\n' "$EXPECTED_DIFFERENCES" | awk -F'\t' -v id="$id" '$1 == id { print $2 }')
    case $verdict in
    identical)
        identical=$((identical + 1))
        [ -n "$why" ] && unexpected_same+=("$id")
        ;;
    differing)
        if [ -n "$why" ]; then
            expected=$((expected + 1))
            echo "expected difference: $id ($why)"
        else
            differing=$((differing + 1))
            echo "DIFFERS: $id"
            echo "  case: $(awk -F'\t' -v id="$id" '$1 == id { print $2 "   then: " $3 }' "$WORK/cases")"
            sed -n '1,40p' "$dir/diff" | sed "s,$WORK/c/$id/,,g; s/^\(---\|+++\) \([^\t]*\)\t.*/\1 \2/; s/^/  | /"
            [ "$(wc -l <"$dir/diff")" -gt 40 ] && echo "  | ... ($(wc -l <"$dir/diff") lines of differences)"
        fi
        ;;
    *)
        differing=$((differing + 1))
        echo "DIFFERS: $id (the case did not finish)"
        ;;
    esac
done <"$WORK/cases"
for id in "${unexpected_same[@]}"; do
    echo "note: $id is listed as an expected difference but behaved identically"
done
echo "compare-behaviour: $total cases run, $identical identical, $((differing + expected)) differing ($expected expected)"
[ "$differing" -eq 0 ]
