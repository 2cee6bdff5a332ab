#!/usr/bin/env python3
"""What the Python module costs over the program: the example grid with
h(1) x h(2) at 60 x 60 (about 1.5e9 points, the benchmark's grid c), swept by
the program with --record (the same splitting kernel the module runs) and by
admixsweep.sweep(), alternately, best of several runs each (the machine may
be shared). Checks that both give the same counts.

Usage: PYTHONPATH=build-python/python /usr/bin/python3 bench/python_module_bench.py \\
           build-python/bin/admixsweep [THREADS] [RUNS]
"""
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import admixsweep

program = sys.argv[1]
threads = int(sys.argv[2]) if len(sys.argv) > 2 else 4
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5

example = Path(__file__).resolve().parents[1] / "examples" / "parameter.txt"
ranges = admixsweep.Grid.from_file(example).as_dict()
ranges["h(1)"] = (0.2, 0.8, 60)
ranges["h(2)"] = (0.2, 0.8, 60)
grid = admixsweep.Grid(ranges)

with tempfile.TemporaryDirectory() as scratch:
    path = Path(scratch) / "grid.txt"
    grid.write(path)
    record = Path(scratch) / "run.json"
    best = {"program": float("inf"), "module": float("inf")}
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program, "--quiet", "--threads", str(threads), "--record", str(record),
                        str(path)], check=True, stdout=subprocess.DEVNULL)
        best["program"] = min(best["program"], time.perf_counter() - start)
        start = time.perf_counter()
        result = admixsweep.sweep(grid, threads=threads)
        best["module"] = min(best["module"], time.perf_counter() - start)
    assert json.loads(record.read_text())["thresholds"] == result.record["thresholds"]

print(f"{grid.points} points, {threads} threads, best of {runs} alternating runs:")
print(f"  program --record  {best['program']:.3f} s")
print(f"  module sweep()    {best['module']:.3f} s   ratio {best['module'] / best['program']:.3f}")
