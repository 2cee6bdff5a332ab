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

scripts/render-svg.sh docs/maps-example.svg docs/maps-example.png
echo "wrote docs/maps-example.tsv, .svg and .png"
