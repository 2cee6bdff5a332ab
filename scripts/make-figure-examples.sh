#!/bin/sh
# Regenerates the figures of docs/figures.md from examples/parameter.txt:
#   docs/figure-breakdown.pdf   --plot at a page's text width (7 in), 8 pt ticks
#   docs/figure-maps.png        --maps-plot t:p2, N:p1, h1:h2 as a PNG, 7 in wide (300 dpi)
#   docs/figure-column.pdf      --maps-plot t:p2 at one column (3.5 in by 2.4 in), 6 pt ticks
#   docs/figure-column.svg      the same as SVG
#   docs/figure-breakdown.png, docs/figure-column.png
#                               the PDFs rendered by pdftoppm (poppler-utils) at 150 dpi,
#                               as the page shows them
#   docs/power-breakdown.png    the power panels of --plot with --power (natural size), cut
#                               from its PDF by pdftoppm at 100 dpi, for docs/power.md
# Usage: scripts/make-figure-examples.sh   (BUILD=dir to use another build directory)
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target admixsweep >/dev/null
run() { (cd examples && "../$BUILD/bin/admixsweep" --quiet "$@" parameter.txt) >/dev/null; }
run --plot ../docs/figure-breakdown.pdf --figure-width 7 --font-size 8
run --maps-plot ../docs/figure-maps.png --map t:p2 --map N:p1 --map h1:h2 --figure-width 7
run --maps-plot ../docs/figure-column.pdf --map t:p2 --figure-width 3.5 --figure-height 2.4 \
    --font-size 6
run --maps-plot ../docs/figure-column.svg --map t:p2 --figure-width 3.5 --figure-height 2.4 \
    --font-size 6
for pdf in figure-breakdown figure-column; do
    pdftoppm -png -r 150 -singlefile "docs/$pdf.pdf" "docs/$pdf"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run --plot "$tmp/power.svg" --power "$tmp/power.tsv"
run --plot "$tmp/power.pdf" --power "$tmp/power.tsv"
# From just above the power panels' heading to the foot (a user unit of the SVG is 0.75 pt).
top=$(sed -n 's/.* y="\([0-9.]*\)" class="title">How much mixing.*/\1/p' "$tmp/power.svg")
size=$(sed -n 's/^<svg [^>]* width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1 \2/p' "$tmp/power.svg")
set -- $(echo "$size $top" | awk '{ k = 0.75 * 100 / 72; printf "%d %d %d", $1 * k, ($3 - 20) * k, ($2 - $3 + 20) * k }')
pdftoppm -png -r 100 -singlefile -x 0 -y "$2" -W "$1" -H "$3" "$tmp/power.pdf" docs/power-breakdown
echo "wrote docs/figure-breakdown.pdf and .png, docs/figure-maps.png, docs/figure-column.pdf, .svg and .png, docs/power-breakdown.png"
