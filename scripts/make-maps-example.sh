#!/bin/sh
# Regenerates the README's two-parameter map of examples/parameter.txt:
#   docs/maps-example.tsv   admixsweep --maps (t:p2, N:p1, h1:h2)
#   docs/maps-example.svg   admixsweep --maps-plot
#   docs/maps-example.png   the SVG rendered by headless chromium (skipped,
#                           with a note, when chromium is not installed)
# Usage: scripts/make-maps-example.sh   (BUILD=dir to use another build directory)
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target admixsweep >/dev/null
mkdir -p docs
(cd examples && "../$BUILD/bin/admixsweep" --quiet --map t:p2 --map N:p1 --map h1:h2 \
    --maps ../docs/maps-example.tsv --maps-plot ../docs/maps-example.svg parameter.txt) >/dev/null

if ! command -v chromium >/dev/null 2>&1; then
    echo "chromium not found: docs/maps-example.png not regenerated" >&2
    exit 0
fi
# The window is the picture's own size.
size=$(sed -n 's/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' docs/maps-example.svg)
profile=$(mktemp -d)
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox  # chromium refuses to run as root inside its sandbox
chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
    --screenshot="$PWD/docs/maps-example.png" --window-size="$size" \
    "file://$PWD/docs/maps-example.svg" >/dev/null 2>&1
rm -rf "$profile"
echo "wrote docs/maps-example.tsv, .svg and .png"
