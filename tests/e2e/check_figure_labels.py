#!/usr/bin/python3
"""No two texts of a picture overlap: the --plot and --maps-plot pictures of
grids of 1 to 60 values per axis, of 2 to 8 critical values, of levels whose
values move (index axes with their value ranges), of every pair of the example
grid, at a column's width and at large and small font sizes, and with the
power panels of --power. Each text's
box is measured with the advance widths of the font file itself
(figure_geometry.py), so that a layout that misjudges a label's width fails.
Rotated texts (the vertical axes' names) are left out.

Usage: check_figure_labels.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile

import figure_geometry as fg

# The example's ranges (low, high) of the 16 parameters, in file order.
RANGES = [(0.1, 0.9), (0, 20), (0, 5), (500, 2000), (0.1, 0.5), (0.05, 0.25), (0.5, 1.5),
          (0.5, 1.5), (0.01, 0.05), (0.02, 0.10), (0.05, 0.30), (0.01, 0.05), (0.02, 0.10),
          (0.05, 0.30), (0.2, 0.8), (0.2, 0.8)]
INDEX = {"t": 0, "g": 1, "theta": 2, "N": 3, "p1": 4, "q1": 5, "p2": 6, "q2": 7, "f01": 8,
         "f11": 9, "f21": 10, "f02": 11, "f12": 12, "f22": 13, "h1": 14, "h2": 15}
EXTRA_CRITICAL = ["2", "10", "15.5", "20", "0.5", "29.716785489763062"]


def parameter_file(path, counts):
    """The example's ranges with `counts` ({symbol: count}; 1 elsewhere)."""
    with open(path, "w") as f:
        for k, (low, high) in enumerate(RANGES):
            count = next((n for s, n in counts.items() if INDEX[s] == k), 1)
            f.write("parameter %d\n%r %r %d\n" % (k + 1, low, high, count))


def cases(example):
    """(name, parameter file or None for the example, counts, arguments)."""
    out = []
    critical = 0
    for nx, ny in [(1, 1), (1, 60), (60, 1), (2, 3), (7, 10), (10, 10), (13, 25), (40, 40),
                   (60, 60), (11, 59)]:
        extra = []
        for c in EXTRA_CRITICAL[:critical % 7]:
            extra += ["--critical", c]
        critical += 1
        out.append(("t:g %dx%d, %d critical values" % (nx, ny, 2 + len(extra)), {"t": nx, "g": ny},
                    ["--map", "t:g", "--map", "g:t"] + extra))
    # Levels that follow another (p2 follows p1, f1(1) the raised low): index
    # axes, with their value ranges up to six indices.
    for n in [2, 5, 6, 7, 30, 60]:
        out.append(("moving levels of %d" % n, {"p1": 3, "p2": n, "q1": 2, "q2": n, "f01": 2, "f11": n},
                    ["--map", "p1:p2", "--map", "q2:f11"]))
    for n in [1, 2, 9, 33, 60]:
        out.append(("breakdown of %d values" % n, {"t": n, "N": n, "theta": 2, "f01": 2, "f11": n},
                    ["--map", "N:theta"]))
    eight = []
    for c in EXTRA_CRITICAL:
        eight += ["--critical", c]
    # One point: no panel and no map, just the headings (and no division by
    # the columns of no panel).
    out.append(("a grid of one point", {}, []))
    out.append(("a grid of one point, a column wide", {}, ["--figure-width", "3.5"]))
    out.append(("every pair of the example", None, []))
    out.append(("the example at 8 critical values", None, ["--map", "t:p2", "--map", "h1:N"] + eight))
    out.append(("a column's width", None, ["--map", "t:p2", "--map", "f11:theta", "--figure-width", "3.5",
                                          "--font-size", "6"] + eight))
    out.append(("large type", {"t": 25, "q2": 6, "q1": 3}, ["--map", "t:q2", "--font-size", "14"]))
    out.append(("small type", {"t": 60, "h1": 60}, ["--map", "t:h1", "--font-size", "3"]))
    # The power panels under the share panels: their negative ticks widen the
    # left margin, their heading wraps, indices without a defined point.
    power = ["--power", "power.tsv"]
    out.append(("power, every pair of the example", None, power))
    out.append(("power, the example at 8 critical values, a column wide", None,
                power + ["--map", "t:p2", "--figure-width", "3.5", "--font-size", "6"] + eight))
    out.append(("power, moving levels of 7", {"p1": 3, "p2": 7, "q1": 2, "q2": 7, "f01": 2, "f11": 7},
                power + ["--map", "p1:p2"]))
    out.append(("power, t:g 60x60", {"t": 60, "g": 60}, power + ["--map", "t:g", "--font-size", "14"]))
    out.append(("power, a grid of one point", {}, power))
    return out


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    failures = []
    texts = 0
    try:
        for name, counts, args in cases(example):
            grid = os.path.join(work, "grid.txt")
            if counts is None:
                shutil.copy(example, grid)
            else:
                parameter_file(grid, counts)
            run = subprocess.run([binary, "--quiet", "--plot", "p.svg", "--maps-plot", "m.svg"] + args + [grid],
                                 cwd=work, capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("%s: exit %d: %s" % (name, run.returncode, run.stderr))
                continue
            for picture in ("p.svg", "m.svg"):
                root = fg.document(os.path.join(work, picture))
                boxes = fg.text_boxes(root)
                texts += len(boxes)
                ticks = [b for b in boxes if b[0] == "tick"]
                if "--power" in args and counts != {}:
                    assert any(b[1].startswith("How much mixing") for b in boxes), (name, picture)
                assert ticks or "No " in " ".join(b[1] for b in boxes), (name, picture)
                for a, b in fg.overlaps(boxes)[:3]:
                    failures.append("%s, %s: %r at %s overlaps %r at %s" % (
                        name, picture, a[1], [round(v, 1) for v in a[2]], b[1], [round(v, 1) for v in b[2]]))
                width = float(root.get("viewBox").split()[2])
                for b in boxes:
                    if b[2][0] < -0.01 or b[2][2] > width + 0.01:
                        failures.append("%s, %s: %r at %s leaves the picture (width %g)" % (
                            name, picture, b[1], [round(v, 1) for v in b[2]], width))
                        break
    finally:
        shutil.rmtree(work)
    for f in failures:
        print(f)
    assert not failures, "%d overlapping or cut texts" % len(failures)
    print("figure labels: %d cases, %d texts, none overlapping" % (len(cases(example)), texts))


if __name__ == "__main__":
    main()
