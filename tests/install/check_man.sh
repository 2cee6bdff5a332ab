#!/bin/bash
# The manual pages: mandoc finds nothing to say about them (errors, warnings
# and style), every option that a program's --help shows is documented in
# admixsweep(1), and each page's header names the version --version prints.
#
# Usage: tests/install/check_man.sh [BUILD_DIR]   (default: build)
# Checks admixsweep, and admixsweep-mpi when BUILD_DIR holds it.
# MAN_DIR (default: man/ of this repository) selects the pages to check.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
man_dir=${MAN_DIR:-$root/man}
failures=0
fail() {
    echo "check_man: $*" >&2
    failures=$((failures + 1))
}

command -v mandoc >/dev/null || { echo "check_man: mandoc is not installed" >&2; exit 1; }

# The built program of that name anywhere in the build tree.
program() {
    find "$build" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1
}

for page in "$man_dir"/admixsweep.1 "$man_dir"/admixsweep-mpi.1; do
    lint=$(mandoc -Tlint "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -Tlint $(basename "$page"):"$'\n'"$lint"
done

# An option is documented when it heads an item of the OPTIONS section (a
# mention in an example does not count): the item tags of the rendered page.
tags=$(mandoc -Tascii "$man_dir/admixsweep.1" | col -bx |
       sed -n '/^OPTIONS$/,/^[A-Z]/p' | grep -E '^ {7}-' || true)

checked=0
for name in admixsweep admixsweep-mpi; do
    bin=$(program "$name")
    if [ -z "$bin" ]; then
        [ "$name" = admixsweep ] && fail "no admixsweep under $build (build it first)"
        continue
    fi
    checked=$((checked + 1))
    help=$("$bin" --help)
    # Options are the words that start with one or two dashes and a letter,
    # not inside a word (chi-square, tab-separated).
    options=$(grep -oE -- '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*' <<<"$help" |
              sed -E 's/^[^-]+//' | sort -u)
    [ -n "$options" ] || fail "$name --help shows no options"
    for opt in $options; do
        grep -qE -- "(^|[^[:alnum:]_-])${opt}([^[:alnum:]_-]|\$)" <<<"$tags" ||
            fail "$name --help shows $opt, which OPTIONS of admixsweep.1 does not list"
    done
    echo "check_man: $name: $(wc -w <<<"$options") options of --help, all in OPTIONS of admixsweep.1"

    version=$("$bin" --version | head -n 1 | awk '{print $2}')
    page="$man_dir/$name.1"
    header=$(grep -m1 '^\.TH' "$page")
    grep -qF "\"admixsweep $version\"" <<<"$header" ||
        fail "$(basename "$page") header '$header' does not name version $version"
    grep -qF "Copyright (c) 2026 The admixsweep developers" "$page" ||
        fail "$(basename "$page") lacks the copyright line"
done

[ "$failures" -eq 0 ] || { echo "check_man: $failures failure(s)" >&2; exit 1; }
echo "check_man: both pages lint clean; $checked program(s) checked"
