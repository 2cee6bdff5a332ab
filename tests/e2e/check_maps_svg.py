#!/usr/bin/python3
"""The --maps-plot picture as XML: run the program on the example grid with
three maps at three critical values and check that the SVG parses, has one
heatmap panel per map and critical value, one cell with a tooltip per index
pair, a colour scale per critical value (one with --shared-scale) from 0 to
the largest share, and the provenance line.

Usage: check_maps_svg.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def share(cell):
    tip = cell.find(SVG + "title").text
    return float(tip[tip.index(" points (") + 9:tip.index("): ")])


def scales(root, panels, critical):
    """The colour scales under the heading: `critical` of them (one per
    critical value, or one shared), each running from 0 to the largest share
    of its heatmaps, whose cells (and only those) take the scale's top
    colour."""
    heading = [t.text for t in root.iter(SVG + "text")
               if t.text and t.text.startswith("discordant share of the cell's points")]
    assert len(heading) == critical, heading
    m = 3  # the critical values of the run
    tops = []
    for j in range(m):
        cells = [r for p in panels[j::m] for r in p.iter(SVG + "rect") if r.find(SVG + "title") is not None]
        tops.append(max(share(r) for r in cells))
    for j in range(m):
        top = tops[j] if critical == m else max(tops)
        cells = [r for p in panels[j::m] for r in p.iter(SVG + "rect") if r.find(SVG + "title") is not None]
        yellow = [r for r in cells if r.get("fill") == "#fde725"]
        assert all(abs(share(r) - top) < 1e-6 for r in yellow), j
        assert bool(yellow) == (abs(tops[j] - top) < 1e-6), (j, tops, top)
    ticks = [t.text for t in root.iter(SVG + "text") if t.get("class") == "tick"]
    for top in (tops if critical == m else [max(tops)]):
        assert "%.3g" % top in ticks, ("%.3g" % top, ticks[:20])


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        shutil.copy(example, os.path.join(work, "parameter.txt"))
        maps = [("t", "p2", 3, 3), ("h1", "N", 3, 3), ("f11", "theta", 2, 3)]
        args = [binary, "--quiet", "--critical", "2.5", "--maps-plot", "maps.svg"]
        for x, y, _, _ in maps:
            args += ["--map", x + ":" + y]
        run = subprocess.run(args + ["parameter.txt"], cwd=work, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        root = ET.parse(os.path.join(work, "maps.svg")).getroot()
        assert root.tag == SVG + "svg", root.tag
        panels = [g for g in root.iter(SVG + "g") if g.get("class") == "panel"]
        assert len(panels) == len(maps) * 3, len(panels)
        titles = [p.find(SVG + "text").text for p in panels]
        for i, (x, y, nx, ny) in enumerate(maps):
            for j, c in enumerate(["3.8414 (5%)", "6.6345 (1%)", "2.5"]):
                panel = panels[i * 3 + j]
                assert titles[i * 3 + j].endswith("c = " + c), titles[i * 3 + j]
                cells = [r for r in panel.iter(SVG + "rect") if r.find(SVG + "title") is not None]
                assert len(cells) == nx * ny, (titles[i * 3 + j], len(cells))
                for cell in cells:
                    tip = cell.find(SVG + "title").text
                    assert "discordant" in tip and "spurious" in tip and "masked" in tip, tip
                    assert cell.get("fill").startswith("#"), cell.get("fill")
        scales(root, panels, critical=3)
        # One scale for all on request: the top colour only where the largest
        # share of all is.
        shared = subprocess.run(args + ["--shared-scale", "parameter.txt"], cwd=work,
                                capture_output=True, text=True)
        assert shared.returncode == 0, shared.stderr
        shared_root = ET.parse(os.path.join(work, "maps.svg")).getroot()
        scales(shared_root, [g for g in shared_root.iter(SVG + "g") if g.get("class") == "panel"],
               critical=1)
        desc = root.find(SVG + "desc").text
        assert desc.startswith("Written by admixsweep ") and "SHA-256" in desc, desc
        legend = [t.text for t in root.iter(SVG + "text") if t.text and "discordant share" in t.text]
        assert legend, "no legend"
    finally:
        shutil.rmtree(work)
    print("maps SVG: %d panels, XML well formed" % (len(maps) * 3))


if __name__ == "__main__":
    main()
