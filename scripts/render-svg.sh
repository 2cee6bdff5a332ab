#!/bin/sh
# Renders an SVG picture into a PNG of the picture's own size with headless
# chromium (Debian's chromium package). Exits 0 with a note, and no PNG, when
# chromium is not installed.
# Usage: scripts/render-svg.sh PICTURE.svg PICTURE.png
set -eu
svg=$1
png=$2
if ! command -v chromium >/dev/null 2>&1; then
    echo "chromium not found: $png not regenerated" >&2
    exit 0
fi
case $svg in /*) ;; *) svg=$PWD/$svg ;; esac
case $png in /*) ;; *) png=$PWD/$png ;; esac
# The window is the picture's own size.
size=$(sed -n 's/^<svg [^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$svg")
profile=$(mktemp -d)
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox  # chromium refuses to run as root inside its sandbox
chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
    --screenshot="$png" --window-size="$size" "file://$svg" >/dev/null 2>&1
rm -rf "$profile"
