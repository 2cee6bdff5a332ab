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

if ! command -v chromium >/dev/null 2>&1; then
    echo "chromium not found: docs/breakdown-example.png not regenerated" >&2
    exit 0
fi
# The window is the picture's own size.
size=$(sed -n 's/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' docs/breakdown-example.svg)
profile=$(mktemp -d)
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox  # chromium refuses to run as root inside its sandbox
chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
    --screenshot="$PWD/docs/breakdown-example.png" --window-size="$size" \
    "file://$PWD/docs/breakdown-example.svg" >/dev/null 2>&1
rm -rf "$profile"
echo "wrote docs/breakdown-example.tsv, .svg and .png"
