#!/bin/bash
# The bash completion: sources completions/admixsweep.bash and calls its
# function with COMP_WORDS set as bash would, in a scratch directory of known
# files, for a table of command lines.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=${COMPLETION_SCRIPT:-$root/completions/admixsweep.bash}
# shellcheck source=/dev/null
source "$script"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch parameter.txt params-big.txt breakdown.tsv run.json "my grid.txt" -- -odd.txt
mkdir out

failures=0
# check EXPECTED WORD...: completes the last WORD of the command line WORD...
# and compares the sorted candidates, joined by '|', with EXPECTED.
check() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _admixsweep "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "test_completion: '$*': expected '$expected', got '$got'" >&2
        failures=$((failures + 1))
    fi
}

cpus=$(getconf _NPROCESSORS_ONLN)
all_threads=$(seq 1 "$cpus" | sort | paste -sd '|')
all_options=$(printf '%s\n' -- --alpha --breakdown --critical --dry-run --help --plot --quiet \
    --map --maps --maps-plot --shared-scale --figure-width --figure-height --font-size --power \
    --record --report --strict --threads --version -V -h --checkpoint --checkpoint-every --max-time \
    --restart | sort | paste -sd '|')

check "--threads"                          admixsweep --th
check "$all_options"                       admixsweep -
check "--dry-run"                          admixsweep --threads 4 --d
check "--record"                           admixsweep-mpi --rec
check "--record|--report|--restart"        admixsweep --re
check "run.json"                           admixsweep --report r
check "--checkpoint|--checkpoint-every"    admixsweep --check
check "run.json"                           admixsweep --checkpoint r
check ""                                   admixsweep --checkpoint x --max-time 6
check ""                                   admixsweep --plot p.pdf --figure-width 3
check ""                                   admixsweep --plot p.pdf --font-size ""
check "--figure-height|--figure-width"     admixsweep --plot p.pdf --fig
check "--critical"                         admixsweep --cr
check "--alpha"                            admixsweep --critical 2.5 --al
check ""                                   admixsweep --critical ""
check ""                                   admixsweep --alpha=5
check "$all_threads"                       admixsweep --threads ""
check "$(seq 1 "$cpus" | grep '^1' | sort | paste -sd '|')" admixsweep --threads 1
check "$all_threads"                       admixsweep --threads = ""
check "$all_threads"                       admixsweep "--threads="
check "breakdown.tsv"                      admixsweep --breakdown b
check "out"                                admixsweep --plot o
check "run.json"                           admixsweep --plot x.svg --record r
check "run.json"                           admixsweep --record = r
check "run.json"                           admixsweep "--record=r"
check "-odd.txt"                           admixsweep --record -o
check "-odd.txt"                           admixsweep --breakdown=-o
check "--map|--maps|--maps-plot"           admixsweep --map
check "t:|theta:"                          admixsweep --map t
check "h1:|h2:"                            admixsweep --maps m.tsv --map h
check "f01|f02"                            admixsweep --map t : f0
check "t:h1|t:h2"                          admixsweep --map t:h
check "out"                                admixsweep --maps-plot o
check "breakdown.tsv"                      admixsweep --power b
check "--plot|--power"                     admixsweep --p
check "breakdown.tsv"                      admixsweep --map t:g --maps b
check "parameter.txt|params-big.txt"       admixsweep --quiet par
check "my grid.txt"                        admixsweep my
check "-odd.txt"                           admixsweep -- -o
check ""                                   admixsweep --strict p.txt --nonesuch

# The completion is registered for both programs.
for program in admixsweep admixsweep-mpi; do
    complete -p "$program" 2>/dev/null | grep -q -- '-F _admixsweep' || {
        echo "test_completion: no completion registered for $program" >&2
        failures=$((failures + 1))
    }
done

[ "$failures" -eq 0 ] || { echo "test_completion: $failures failure(s)" >&2; exit 1; }
echo "test_completion: all cases pass"
