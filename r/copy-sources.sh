#!/bin/sh
# Puts the C++ the R package compiles into r/admixsweep/src/lib/, fresh, so
# that `R CMD build r/admixsweep` makes a tarball that installs on its own:
# the layers input, model, engine (with its kernel) and output of src/driver,
# and the sweep and grid checks the language bindings share (src/python's
# grid_input and module_sweep), under the paths they include each other by.
# Not the programs layer: the package has no command line.
#
# Copied rather than found by a configure step because the tarball is
# installed where the repository is not: whatever it compiles must be inside
# it. src/lib/ is not in git; this script is its only source, run by `make r`.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
lib="$here/admixsweep/src/lib"

# The package's version is the project's.
version=$(sed -n 's/^project(admixsweep VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
described=$(sed -n 's/^Version: //p' "$here/admixsweep/DESCRIPTION")
if [ "$version" != "$described" ]; then
    echo "copy-sources.sh: r/admixsweep/DESCRIPTION has version $described, CMakeLists.txt $version" >&2
    exit 1
fi

rm -rf "$lib"
# Every header and source of the four layers, their subfolders (the kernel)
# included, so that a file added to a layer is compiled without a change here.
for layer in input model engine output; do
    (cd "$repo/src/driver" && find "$layer" -name '*.h' -o -name '*.cpp') | while read -r file; do
        mkdir -p "$lib/driver/$(dirname "$file")"
        cp "$repo/src/driver/$file" "$lib/driver/$file"
    done
done
mkdir -p "$lib/python"
for name in grid_input module_sweep; do
    cp "$repo/src/python/$name.h" "$repo/src/python/$name.cpp" "$lib/python/"
done
