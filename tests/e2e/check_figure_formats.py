#!/usr/bin/python3
"""The pictures as PDF and PNG, and the SVGs as a browser lays them out:
- a PDF has the page size asked for (or the SVG's, at 96 pixels to the inch),
  every font embedded (pdffonts), and renders (pdftoppm) to a page that is not
  blank;
- a PNG has 300 pixels to the inch at the size asked for, and says so (pHYs);
- the format follows the name's ending in any case; other names get SVG;
- headless Chromium renders the SVGs, and in its own layout (getBBox, with
  the font as it finds it) no two texts of a picture overlap.
The tools are the Debian packages poppler-utils and chromium
(scripts/install-deps.sh); nothing here waits on a clock.

Usage: check_figure_formats.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import figure_geometry as fg
from check_figure_labels import parameter_file


def run(binary, work, args):
    r = subprocess.run([binary, "--quiet"] + args + ["parameter.txt"], cwd=work,
                       capture_output=True, text=True)
    assert r.returncode == 0, (args, r.stderr)


def page_size(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    m = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    return float(m.group(1)), float(m.group(2))


def check_fonts(pdf):
    lines = subprocess.run(["pdffonts", pdf], capture_output=True, text=True,
                           check=True).stdout.splitlines()[2:]
    assert lines, "no font in " + pdf
    for line in lines:
        # name type... emb sub uni object ID: "emb" is the fifth field from the end.
        assert line.split()[-5] == "yes", line
        assert "DejaVuSans" in line.split()[0], line


def png_header(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height = struct.unpack(">II", data[16:24])
    at = data.find(b"pHYs")
    assert at > 0, "no pHYs chunk"
    x, y, unit = struct.unpack(">IIB", data[at + 4:at + 13])
    return width, height, x, y, unit


def dark_share(pdf, work):
    """The share of pixels darker than light grey on the PDF's page at 36 dpi."""
    out = os.path.join(work, "page")
    subprocess.run(["pdftoppm", "-gray", "-r", "36", "-singlefile", pdf, out], check=True)
    data = open(out + ".pgm", "rb").read()
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    pixels = data[header.end():]
    return sum(1 for p in pixels if p < 200) / len(pixels)


def chromium(work, url, *args):
    profile = tempfile.mkdtemp(dir=work)
    flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--no-first-run",
             "--user-data-dir=" + profile, "--hide-scrollbars"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return subprocess.run(["chromium"] + flags + list(args) + [url], capture_output=True,
                          text=True, cwd=work)


# Measures every unrotated text of each inline SVG with the browser's own
# layout and lists the pairs that overlap.
MEASURE = """<script>
const ASCENT = %r, DESCENT = %r;
const found = [];
let counted = 0;
for (const picture of PICTURES) {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = host.attachShadow({mode: "open"});
  root.innerHTML = picture;
  const svg = root.querySelector("svg");
  const boxes = [...svg.querySelectorAll("text")].filter(t => !t.getAttribute("transform"))
      .map(t => {
        // Across: the browser's advance of the line (its kerning included);
        // up and down: the font's ascent and descent from the baseline (the
        // box's height would be the line's, taller than the glyphs).
        const b = t.getBBox(), size = parseFloat(getComputedStyle(t).fontSize);
        const y = parseFloat(t.getAttribute("y"));
        return [b.x, y - ASCENT * size, b.x + b.width, y + DESCENT * size, t.textContent];
      });
  counted += boxes.length;
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const a = boxes[i], b = boxes[j];
      if (Math.min(a[2], b[2]) - Math.max(a[0], b[0]) > 0.05 &&
          Math.min(a[3], b[3]) - Math.max(a[1], b[1]) > 0.05) found.push([a, b]);
    }
}
document.getElementById("result").textContent = JSON.stringify({texts: counted, overlaps: found});
</script>""" % (fg.REGULAR[1], fg.REGULAR[2])


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        shutil.copy(example, os.path.join(work, "parameter.txt"))
        maps = ["--map", "t:p2", "--map", "N:p1"]
        # A paper's column: 3.5 by 2.5 inches.
        run(binary, work, ["--plot", "p.pdf", "--maps-plot", "m.png", "--figure-width", "3.5",
                           "--figure-height", "2.5", "--font-size", "6"] + maps)
        assert page_size(os.path.join(work, "p.pdf")) == (252, 180), page_size(os.path.join(work, "p.pdf"))
        check_fonts(os.path.join(work, "p.pdf"))
        assert png_header(os.path.join(work, "m.png")) == (1050, 750, 11811, 11811, 1), \
            png_header(os.path.join(work, "m.png"))
        assert dark_share(os.path.join(work, "p.pdf"), work) > 0.01
        # Without a size: the SVG's, at 96 pixels to the inch; the name's
        # ending in any case.
        run(binary, work, ["--plot", "p.svg", "--maps-plot", "m.svg"] + maps)
        run(binary, work, ["--plot", "P.PDF", "--maps-plot", "m.Png"] + maps)
        for svg, pdf in (("p.svg", "P.PDF"),):
            box = [float(v) for v in fg.document(os.path.join(work, svg)).get("viewBox").split()]
            w, h = page_size(os.path.join(work, pdf))
            assert abs(w - box[2] * 0.75) < 0.01 and abs(h - box[3] * 0.75) < 0.01, (w, h, box)
            check_fonts(os.path.join(work, pdf))
        box = [float(v) for v in fg.document(os.path.join(work, "m.svg")).get("viewBox").split()]
        w, h, _, _, _ = png_header(os.path.join(work, "m.Png"))
        assert (w, h) == (int(-(-box[2] * 300 // 96)), int(-(-box[3] * 300 // 96))), (w, h, box)
        # Any other name is an SVG.
        run(binary, work, ["--plot", "p.pdf.txt"])
        assert open(os.path.join(work, "p.pdf.txt"), "rb").read(5) == b"<?xml"

        if shutil.which("chromium") is None:
            raise SystemExit("check_figure_formats: chromium is not installed "
                             "(scripts/install-deps.sh installs it)")
        shot = os.path.join(work, "shot.png")
        r = chromium(work, "file://" + os.path.join(work, "m.svg"), "--window-size=900,700",
                     "--screenshot=" + shot)
        assert os.path.exists(shot), r.stderr
        assert png_header_size(shot) == (900, 700)
        # The browser's layout of the pictures: the ones above, every pair of
        # the example, a column's width, and axes of 60 and 45 values.
        run(binary, work, ["--plot", "all-p.svg", "--maps-plot", "all-m.svg"])
        run(binary, work, ["--plot", "col-p.svg", "--maps-plot", "col-m.svg", "--figure-width", "3.5",
                           "--font-size", "6", "--critical", "2"] + maps)
        # An SVG says its size on paper: the width asked for, the height in
        # the drawing's proportions or as asked.
        root = fg.document(os.path.join(work, "col-p.svg"))
        box = [float(v) for v in root.get("viewBox").split()]
        assert root.get("width") == "3.5in", root.get("width")
        assert abs(float(root.get("height")[:-2]) - 3.5 * box[3] / box[2]) < 0.01, root.get("height")
        run(binary, work, ["--maps-plot", "sized.svg", "--figure-width", "3.5", "--figure-height", "2.4"] + maps)
        root = fg.document(os.path.join(work, "sized.svg"))
        assert (root.get("width"), root.get("height")) == ("3.5in", "2.4in"), root.attrib
        parameter_file(os.path.join(work, "grid.txt"), {"t": 60, "g": 45, "f01": 2, "f11": 6})
        r = subprocess.run([binary, "--quiet", "--plot", "big-p.svg", "--maps-plot", "big-m.svg", "--map",
                            "t:g", "--map", "f11:t", "grid.txt"], cwd=work, capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        # Each picture in a shadow root of its own, so that its style sheet
        # applies to it alone.
        pictures = []
        for name in ("p.svg", "m.svg", "all-p.svg", "all-m.svg", "col-p.svg", "col-m.svg", "big-p.svg",
                     "big-m.svg"):
            text = open(os.path.join(work, name), encoding="utf-8").read()
            pictures.append(text[text.index("<svg"):])
        page = ("<!DOCTYPE html><html><body><pre id=\"result\"></pre><script>const PICTURES = " +
                json.dumps(pictures).replace("</", "<\\/") + ";</script>" + MEASURE + "</body></html>")
        with open(os.path.join(work, "page.html"), "w", encoding="utf-8") as f:
            f.write(page)
        r = chromium(work, "file://" + os.path.join(work, "page.html"), "--dump-dom")
        m = re.search(r'<pre id="result">(.*?)</pre>', r.stdout, re.S)
        assert m and m.group(1), r.stderr[-2000:]
        result = json.loads(m.group(1).replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&"))
        assert result["texts"] > 1000, result["texts"]
        assert not result["overlaps"], result["overlaps"][:5]
    finally:
        shutil.rmtree(work)
    print("figure formats: PDF page sizes and embedded fonts, PNG at 300 dpi, "
          "%d texts laid out by Chromium, none overlapping" % result["texts"])


def png_header_size(path):
    data = open(path, "rb").read()
    return struct.unpack(">II", data[16:24])


if __name__ == "__main__":
    main()
