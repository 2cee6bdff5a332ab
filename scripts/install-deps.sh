#!/bin/sh
# Installs the Debian packages the build and the tests need, if any is missing.
# Usage: scripts/install-deps.sh [extra-package...]
# The make targets of the other builds pass theirs: make python the Python
# module's (pybind11-dev python3-dev ...), make r the R package's (r-base-dev
# r-cran-rcpp r-cran-testthat).
set -e
# librsvg2-dev and libcairo2-dev draw the pictures as PDF and PNG in the
# font of fonts-dejavu-core (whose advance widths the layout uses);
# poppler-utils and chromium render the pictures and the HTML report in the tests.
need="cmake make g++ pkg-config libgtest-dev python3 libcli11-dev nlohmann-json3-dev nettle-dev libboost-math-dev librsvg2-dev libcairo2-dev fonts-dejavu-core poppler-utils chromium $*"
missing=""
for p in $need; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
