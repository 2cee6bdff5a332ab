# bash completion for admixsweep and admixsweep-mpi: the options, file names
# after --breakdown, --plot, --maps, --maps-plot, --power, --record, --report and --checkpoint and
# for the parameter file, thread counts after --threads, parameter symbols
# (X: then Y) after --map, nothing after --critical, --alpha, --figure-width,
# --figure-height and --font-size (a number of the user's). Needs nothing beyond bash itself.

# The spellings of the parameters that need no shell quoting, for --map X:Y.
_admixsweep_symbols="t g theta N p1 q1 p2 q2 f01 f11 f21 f02 f12 f22 h1 h2"

# COMPREPLY: the file and directory names that begin with $1, one per
# element (names with spaces stay whole).
_admixsweep_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
}

_admixsweep() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--threads=4" reaches us as "--threads" "=" "4" when '=' breaks words
    # (bash's default), or as one word otherwise.
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    fi
    COMPREPLY=()

    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _admixsweep_files "$cur"  # after "--" only the parameter file
            return
        fi
    done

    # --map X:Y: with ':' among the word breaks (bash's default) "t:h" reaches
    # us as "t" ":" "h"; otherwise as one word.
    local before=
    ((COMP_CWORD > 2)) && before=${COMP_WORDS[COMP_CWORD - 3]}
    if [[ $prev == : && $before == --map ]]; then
        COMPREPLY=($(compgen -W "$_admixsweep_symbols" -- "$cur"))
        return
    fi
    if [[ $prev == --map ]]; then
        if [[ $cur == *:* ]]; then
            COMPREPLY=($(compgen -P "${cur%%:*}:" -W "$_admixsweep_symbols" -- "${cur#*:}"))
        else
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -S : -W "$_admixsweep_symbols" -- "$cur"))
        fi
        return
    fi

    case $prev in
        --checkpoint-every | --max-time | --figure-width | --figure-height | --font-size)
            return  # a number of seconds, inches or points
            ;;
        --threads)
            local cpus
            cpus=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
            COMPREPLY=($(compgen -W "$(seq 1 "$cpus")" -- "$cur"))
            return
            ;;
        --breakdown | --plot | --maps | --maps-plot | --power | --record | --report | --checkpoint)
            _admixsweep_files "$cur"
            return
            ;;
        --critical | --alpha)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--threads --quiet --breakdown --plot --map --maps --maps-plot
            --shared-scale --figure-width --figure-height --font-size --power --record --report --dry-run
            --strict --critical --alpha --checkpoint --checkpoint-every --max-time --restart
            --help --version -h -V --" -- "$cur"))
        return
    fi
    _admixsweep_files "$cur"
}

complete -F _admixsweep admixsweep admixsweep-mpi
