#!/usr/bin/python3
"""Parameter file names that are not UTF-8 or hold markup: the --plot and
--maps-plot pictures must still parse as XML and carry the name as the run
record does, each broken UTF-8 sequence as U+FFFD and the markup as text
(and a control character, which XML cannot carry, as U+FFFD too).

Usage: check_svg_names.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"

# The name's bytes and how every output must spell it.
NAMES = [
    (b"grid\xff.txt", "grid\ufffd.txt"),
    (b"cut\xe2\x82 short.txt", "cut\ufffd short.txt"),
    (b"a&<b>'\"c.txt", "a&<b>'\"c.txt"),
    (b"tab\tand\x01.txt", "tab\tand\ufffd.txt"),
]


def provenance_names(svg_path):
    """The file names the picture gives, in its description and its text."""
    root = ET.parse(svg_path).getroot()  # raises on a malformed document
    assert root.tag == SVG + "svg", root.tag
    desc = root.find(SVG + "desc").text
    lines = [t.text for t in root.iter(SVG + "text")
             if t.text and t.text.startswith("admixsweep ")]
    assert len(lines) == 1, lines
    assert desc == "Written by " + lines[0], (desc, lines[0])
    start = desc.index(", parameter file ") + len(", parameter file ")
    return desc[start:desc.rindex(" (SHA-256 ")]


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        for raw, shown in NAMES:
            name = os.path.join(os.fsencode(work), raw)
            shutil.copy(example, name)
            run = subprocess.run(
                [binary, "--quiet", "--plot", "plot.svg", "--map", "t:p2",
                 "--maps-plot", "maps.svg", "--record", "record.json", raw],
                cwd=work, capture_output=True)
            assert run.returncode == 0, (raw, run.stderr)
            for picture in ("plot.svg", "maps.svg"):
                got = provenance_names(os.path.join(work, picture))
                assert got == shown, (raw, picture, got, shown)
            with open(os.path.join(work, "record.json"), encoding="utf-8") as f:
                record = json.load(f)
            # JSON carries control characters, which XML cannot.
            path = record["parameter_file"]["path"]
            assert path == raw.decode("utf-8", "replace"), (raw, path)
            os.remove(name)
    finally:
        shutil.rmtree(work)
    print("SVG names: %d file names, both pictures well formed" % len(NAMES))


if __name__ == "__main__":
    main()
