#!/usr/bin/env python3
"""Writes the expected values of the R package's tests from the program.

R CMD check runs the tests where the program is not built, so what they
compare sweep() and read_grid() with is kept as small files under
r/admixsweep/tests/testthat/fixtures/, made here by running the program:

  sweeps/cases.tsv       one line per grid: its name and the options its
                         sweep takes (critical values, levels, maps)
  sweeps/NAME.txt        the grid (the shipped example and the end-to-end
                         fixtures)
  sweeps/NAME.report     the report line
  sweeps/NAME.breakdown.tsv, NAME.maps.tsv, NAME.record.json
                         --breakdown, --maps and --record of the same run
  sweeps/NAME.power.tsv, NAME.power-breakdown.tsv, NAME.power-record.json
                         --power, --breakdown and --record of a run of the
                         same grid and critical values with --power
  files/NAME.txt         parameter files the program refuses or warns about
  files/NAME.stderr      the program's standard error for each (run as
                         "admixsweep --quiet files/NAME.txt" from fixtures/)

Usage: r/make-test-fixtures.py [PROGRAM]   (default: build/bin/admixsweep)
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
OUT = os.path.join(HERE, "admixsweep", "tests", "testthat", "fixtures")

# name, grid, critical values, levels, maps ("" for every pair)
SWEEPS = [
    ("example", "examples/parameter.txt", ["2.5"], ["0.001"], ["h1:h2", "t:p2"]),
    ("edges", "tests/e2e/fixtures/good/edges.txt", [], [], []),
    ("nan", "tests/e2e/fixtures/good/nan.txt", [], ["0.2"], []),
    ("raising", "tests/e2e/fixtures/good/raising.txt", ["1"], [], []),
    ("small", "tests/e2e/fixtures/good/small.txt", [], [], ["theta:N"]),
    ("mixed-nan", "tests/e2e/fixtures/maps/mixed-nan.txt", [], [], []),
]


def small_lines():
    with open(os.path.join(REPO, "tests/e2e/fixtures/good/small.txt")) as f:
        return f.read().split("\n")


def with_line(n, text):
    lines = small_lines()
    lines[n - 1] = text
    return "\n".join(lines)


def first_lines(n):
    return "\n".join(small_lines()[:n]) + "\n"


def all_counts(count):
    lines = small_lines()
    for n in range(2, 33, 2):
        lines[n - 1] = lines[n - 1].rsplit(" ", 1)[0] + " " + count
    return "\n".join(lines)


# Files the program refuses, and files it warns about and sweeps.
FILES = {
    "count-not-a-number": with_line(32, "0.2 0.7 three"),
    "high-not-a-number": with_line(10, "0.1 half 2"),
    "ends-early": first_lines(17),
    "count-zero": with_line(12, "0.05 0.3 0"),
    "count-beyond-32-bits": with_line(8, "200 1000 2147483648"),
    "too-many-points": all_counts("2147483647"),
    "empty": "",
    "outside-domain": with_line(2, "-0.1 0.8 3"),
    "text-after-count": with_line(4, "1 10 2.5"),
}


def run(program, args, cwd):
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, check=False)


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                              else os.path.join(REPO, "build/bin/admixsweep"))
    shutil.rmtree(OUT, ignore_errors=True)
    sweeps = os.path.join(OUT, "sweeps")
    files = os.path.join(OUT, "files")
    os.makedirs(sweeps)
    os.makedirs(files)

    cases = ["name\tcritical\talpha\tmaps"]
    for name, grid, critical, alpha, maps in SWEEPS:
        shutil.copyfile(os.path.join(REPO, grid), os.path.join(sweeps, name + ".txt"))
        values = []
        for c in critical:
            values += ["--critical", c]
        for a in alpha:
            values += ["--alpha", a]
        args = ["--quiet", "--breakdown", name + ".breakdown.tsv", "--maps", name + ".maps.tsv",
                "--record", name + ".record.json"] + values
        for m in maps:
            args += ["--map", m]
        r = run(program, args + [name + ".txt"], sweeps)
        if r.returncode != 0:
            sys.exit(f"{name}: {r.stderr.decode()}")
        with open(os.path.join(sweeps, name + ".report"), "wb") as f:
            f.write(r.stdout)
        power = ["--quiet", "--power", name + ".power.tsv", "--breakdown",
                 name + ".power-breakdown.tsv", "--record", name + ".power-record.json"]
        r = run(program, power + values + [name + ".txt"], sweeps)
        if r.returncode != 0:
            sys.exit(f"{name} --power: {r.stderr.decode()}")
        cases.append("\t".join([name, ";".join(critical), ";".join(alpha),
                                ";".join(maps) if maps else "all"]))
    with open(os.path.join(sweeps, "cases.tsv"), "w") as f:
        f.write("\n".join(cases) + "\n")

    for name, text in FILES.items():
        path = os.path.join("files", name + ".txt")
        with open(os.path.join(OUT, path), "w") as f:
            f.write(text)
        r = run(program, ["--quiet", path], OUT)
        with open(os.path.join(files, name + ".stderr"), "wb") as f:
            f.write(r.stderr)


if __name__ == "__main__":
    main()
