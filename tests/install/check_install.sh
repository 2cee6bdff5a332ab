#!/bin/bash
# What an installation gives, checked from a fresh build in a scratch
# directory (removed at the end):
#   (a) cmake --install into a scratch prefix: exactly the expected files;
#   (b) make install DESTDIR=... PREFIX=/usr: the same files under usr/;
#   (c) the installed program sweeps the installed example (admixsweep-mpi
#       too, under mpirun, when Open MPI is installed);
#   (d) the consumer project (tests/install/consumer) builds against the
#       prefix's numlib package, with its floating-point options, and runs;
#   (e) make package: the .deb's name, file list and control fields, and the
#       program run from the package unpacked with dpkg-deb -x.
# Usage: tests/install/check_install.sh   (JOBS: parallel build jobs, default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-4}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/admixsweep-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
failures=0
fail() {
    echo "check_install: $*" >&2
    failures=$((failures + 1))
}
step() { echo "check_install: $*"; }

expected_line="0.094813, 0.075479"
mpi=OFF
if command -v mpicxx >/dev/null && command -v mpirun >/dev/null; then mpi=ON; fi
programs=(admixsweep)
[ "$mpi" = ON ] && programs+=(admixsweep-mpi)

# The files of each install component, relative to the prefix.
# The documentation: README.md with the pages, pictures and tables of docs/
# (their links resolve: check_links), the example, the Slurm scripts and the
# copyright file.
runtime_files() {
    printf '%s\n' bin/admixsweep share/man/man1/admixsweep.1.gz \
        share/bash-completion/completions/admixsweep \
        share/doc/admixsweep/README.md share/doc/admixsweep/LICENSE \
        share/doc/admixsweep/copyright share/doc/admixsweep/parameter.txt \
        share/doc/admixsweep/slurm-admixsweep.sh share/doc/admixsweep/slurm-admixsweep-resume.sh \
        share/doc/admixsweep/scripts/python-example.py share/doc/admixsweep/scripts/r-example.R
    (cd "$root" && find docs -type f | sed 's|^|share/doc/admixsweep/|')
    if [ "$mpi" = ON ]; then
        printf '%s\n' bin/admixsweep-mpi share/man/man1/admixsweep-mpi.1.gz \
            share/bash-completion/completions/admixsweep-mpi
    fi
}
numlib_files() {
    printf '%s\n' lib/libnumlib.a lib/cmake/numlib/numlibConfig.cmake \
        lib/cmake/numlib/numlibConfigVersion.cmake lib/cmake/numlib/numlibTargets.cmake \
        lib/cmake/numlib/numlibTargets-release.cmake
    for header in "$root"/src/numlib/*.h; do echo "include/numlib/$(basename "$header")"; done
}
# Every file and link under $1, relative to it, sorted.
tree_files() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }

# compare_tree DIR EXPECTED WHAT: the files under DIR are exactly EXPECTED.
compare_tree() {
    local differences
    differences=$(diff <(LC_ALL=C sort <<<"$2") <(tree_files "$1")) ||
        fail "$3: files differ from the expected ones (< missing, > unexpected):"$'\n'"$differences"
}

# check_links DOC WHAT: every relative link of the Markdown files under DOC
# (the installed share/doc/admixsweep) names a file that is installed.
check_links() {
    local doc=$1 what=$2 page target
    while IFS= read -r page; do
        while IFS= read -r target; do
            [ -e "$(dirname "$page")/$target" ] ||
                fail "$what: ${page#"$doc"/} links $target, which is not installed"
        done < <(grep -oE '\]\([^)#]+' "$page" | sed 's/^](//' | grep -vE '^[a-z]+:' || true)
    done < <(find "$doc" -name '*.md')
}

# check_installed PREFIX WHAT: the installed files are the repository's, and
# the installed program sweeps the installed example (c).
check_installed() {
    local prefix=$1 what=$2 page
    for page in "${programs[@]}"; do
        # As gzip -9n makes it: no name, no time stamp.
        cmp -s "$prefix/share/man/man1/$page.1.gz" <(gzip -9n -c "$root/man/$page.1") ||
            fail "$what: share/man/man1/$page.1.gz is not man/$page.1 compressed by gzip -9n"
    done
    local copyright=$prefix/share/doc/admixsweep/copyright
    head -n 1 "$copyright" |
        grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "$what: copyright is not in Debian's machine-readable format"
    grep -qx "License: Expat" "$copyright" || fail "$what: copyright names no Expat (MIT) licence"
    cmp -s <(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
        <(sed -n '/^Permission is hereby/,$p' "$root/LICENSE") ||
        fail "$what: the licence text of copyright is not that of LICENSE"
    check_links "$prefix/share/doc/admixsweep" "$what"
    cmp -s "$prefix/share/bash-completion/completions/admixsweep" \
        "$root/completions/admixsweep.bash" ||
        fail "$what: the installed completion is not completions/admixsweep.bash"
    [ -x "$prefix/bin/admixsweep" ] || { fail "$what: bin/admixsweep is not executable"; return; }
    local line
    line=$(cd "$prefix/share/doc/admixsweep" && "$prefix/bin/admixsweep" --quiet parameter.txt) ||
        fail "$what: bin/admixsweep on the example exited with status $?"
    [ "$line" = "$expected_line" ] ||
        fail "$what: bin/admixsweep on the example printed '$line', not '$expected_line'"
    "$prefix/bin/admixsweep" --version | grep -qx "License MIT: <https://opensource.org/licenses/MIT>." ||
        fail "$what: bin/admixsweep --version does not name the licence"
    if [ "$mpi" = ON ]; then
        cmp -s <("$prefix/bin/admixsweep-mpi" --version) \
            <("$prefix/bin/admixsweep" --version | sed '1s/^admixsweep /admixsweep-mpi /') ||
            fail "$what: bin/admixsweep-mpi --version is not admixsweep's under its own name"
        local as_root=()
        [ "$(id -u)" -eq 0 ] && as_root=(--allow-run-as-root)
        line=$(cd "$prefix/share/doc/admixsweep" &&
               mpirun "${as_root[@]}" -n 2 --bind-to none "$prefix/bin/admixsweep-mpi" \
                   --threads 2 parameter.txt) ||
            fail "$what: mpirun -n 2 bin/admixsweep-mpi on the example exited with status $?"
        [ "$line" = "$expected_line" ] ||
            fail "$what: bin/admixsweep-mpi on the example printed '$line', not '$expected_line'"
    fi
}

start=$(date +%s)
step "building in $build (MPI $mpi)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DADMIXSWEEP_TESTS=OFF \
    -DADMIXSWEEP_MPI=$mpi >/dev/null
cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }

step "(a) cmake --install --prefix"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
compare_tree "$prefix" "$(runtime_files; numlib_files)" "cmake --install"
check_installed "$prefix" "cmake --install"

step "(b) make install DESTDIR=... PREFIX=/usr"
destdir=$scratch/destdir
make -C "$root" install BUILD="$build" JOBS="$jobs" DESTDIR="$destdir" PREFIX=/usr >/dev/null
compare_tree "$destdir" "$( (runtime_files; numlib_files) | sed 's|^|usr/|')" "make install"
check_installed "$destdir/usr" "make install"

step "(d) the consumer project against the installed numlib"
consumer=$scratch/consumer
cmake -S "$root/tests/install/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$consumer" >"$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; exit 1; }
grep -qx "numlib_DIR:PATH=$prefix/lib/cmake/numlib" "$consumer/CMakeCache.txt" ||
    fail "consumer: numlib was not found in the installed prefix"
grep -q -- "-ffp-contract=off" "$consumer/compile_commands.json" ||
    fail "consumer: numlib::numlib does not pass -ffp-contract=off on"
out=$("$consumer/numlib_consumer")
[ "$out" = "12.801827480083363 0.94999825255885484" ] ||
    fail "consumer printed '$out'"

step "(e) make package"
make -C "$root" package BUILD="$build" JOBS="$jobs" >"$scratch/package.log" 2>&1 ||
    { cat "$scratch/package.log"; exit 1; }
version=$("$prefix/bin/admixsweep" --version | head -n 1 | awk '{print $2}')
deb=$build/admixsweep_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    fail "make package made no $(basename "$deb"): $(cd "$build" && ls ./*.deb 2>/dev/null || echo no .deb)"
else
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)
    differences=$(diff <(runtime_files | sed 's|^|usr/|' | LC_ALL=C sort) <(echo "$listed")) ||
        fail "package: files differ from the expected ones (< missing, > unexpected):"$'\n'"$differences"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = admixsweep ] || fail "package: Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "package: Version is '$(field Version)'"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "package: Architecture is '$(field Architecture)'"
    [ "$(field Section)" = science ] || fail "package: Section is '$(field Section)'"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
        fail "package: Maintainer '$(field Maintainer)' is not 'Name <address>'"
    [ -n "$(field Description)" ] || fail "package: no Description"
    needs=(libc6 libstdc++6 libgcc-s1)
    [ "$mpi" = ON ] && needs+=(libopenmpi3)
    depends=$(field Depends)
    names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
    for package in "${needs[@]}"; do
        grep -qxF "$package" <<<"$names" || fail "package: Depends '$depends' lacks $package"
    done
    if [ "$mpi" = ON ]; then
        [ "$(field Recommends)" = openmpi-bin ] ||
            fail "package: Recommends is '$(field Recommends)', not openmpi-bin (mpirun)"
    fi
    unpacked=$scratch/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    check_installed "$unpacked/usr" "package"
fi

[ "$failures" -eq 0 ] || { echo "check_install: $failures failure(s)" >&2; exit 1; }
step "all checks pass ($(($(date +%s) - start)) s)"
