#!/usr/bin/env python3
"""The worked example of docs/python.md: how the share of discordant grid
points depends on the admixture share t, at the two classic levels and the
genome-wide one, split into spurious and masked associations.

Usage: PYTHONPATH=build-python/python /usr/bin/python3 scripts/python-example.py OUT.png
(make python-example regenerates docs/python-example.png.)
"""
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import pandas as pd

import admixsweep

example = Path(__file__).resolve().parents[1] / "examples" / "parameter.txt"
base = admixsweep.Grid.from_file(example).as_dict()

# One sweep per admixture share: t fixed, the other fifteen ranges as in the example.
rows = []
for t in [0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95]:
    result = admixsweep.sweep({**base, "t": (t, t, 1)}, alpha=[5e-8])
    for c in result.thresholds:
        rows.append({"t": t, "critical": c.critical, "alpha": c.alpha,
                     "discordant": c.proportion,
                     "spurious": c.spurious / result.points,
                     "masked": c.masked / result.points})
frame = pd.DataFrame(rows)
print(frame.to_string(index=False, float_format=lambda v: f"{v:.4g}"))

fig, ax = plt.subplots(figsize=(7, 4.2), dpi=120)
for (critical, group), colour in zip(frame.groupby("critical", sort=False),
                                     ["tab:blue", "tab:orange", "tab:green"]):
    alpha = group.alpha.iloc[0]
    label = f"c = {critical:.4g}" + (f" (α = {alpha:g})" if pd.notna(alpha) else "")
    ax.plot(group.t, group.discordant, "o-", color=colour, label=f"{label}: discordant")
    ax.plot(group.t, group.spurious, "--", color=colour, label=f"{label}: spurious")
    ax.plot(group.t, group.masked, ":", color=colour, label=f"{label}: masked")
ax.set_xlabel("share t of subpopulation 1 in the admixed population")
ax.set_ylabel("share of grid points")
ax.set_title("Where admixture changes the test's outcome (examples/parameter.txt)")
ax.set_ylim(0, 0.25)
ax.grid(alpha=0.3)
ax.legend(fontsize=7, ncol=3, loc="upper center")
fig.tight_layout()
fig.savefig(sys.argv[1] if len(sys.argv) > 1 else "python-example.png")
