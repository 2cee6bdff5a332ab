#!/bin/sh
# Fails when the R package's compiled code holds a fused multiply-add: the
# program's code never asks for one, so one there is a multiply and an add
# contracted by the compiler (the AVX2 objects are compiled with -mfma), and
# the counts would no longer be the program's bit for bit. The tests cannot
# be relied on to see that: one rounding less changes a count only where a
# statistic lies within an ulp of a critical value.
# Usage: r/check-no-fma.sh LIBRARY.so
set -eu
count=$(objdump -d "$1" | grep -c 'vfn\?m\(add\|sub\)[0-9]*[ps][sd]' || true)
if [ "$count" -ne 0 ]; then
    echo "check-no-fma.sh: $1 has $count fused multiply-add instructions" >&2
    exit 1
fi
