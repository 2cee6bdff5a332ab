#!/bin/sh
# Regenerates the README's breakdown example from examples/parameter.txt:
#   docs/breakdown-example.tsv   admixsweep --breakdown (with --alpha 5e-8 --critical 2.5)
#   docs/breakdown-example.svg   admixsweep --plot
#   docs/breakdown-example.png   the SVG rendered by headless chromium (skipped,
#                                with a note, when chromium is not installed)
# Usage: scripts/make-breakdown-example.sh   (BUILD=dir to use another build directory)
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-8}" --target admixsweep >/dev/null
mkdir -p docs
(cd examples && "../$BUILD/bin/admixsweep" --quiet --alpha 5e-8 --critical 2.5 \
    --breakdown ../docs/breakdown-example.tsv --plot ../docs/breakdown-example.svg parameter.txt)

scripts/render-svg.sh docs/breakdown-example.svg docs/breakdown-example.png
echo "wrote docs/breakdown-example.tsv, .svg and .png"
