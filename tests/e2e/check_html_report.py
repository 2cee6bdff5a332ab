#!/usr/bin/python3
"""--report FILE.html end to end, read back with html.parser: the sections a
run's options call for and no others, nothing that reaches outside the file,
and every fact, table and picture the same as the record, the report line and
the files the same run wrote (--record, --breakdown, --plot, --maps,
--maps-plot, --power). Parameter file names with markup or bytes that are not UTF-8
stay text.

Usage: check_html_report.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from html_report_reading import Report, external_references, tsv_rows  # noqa: E402

BASE = ["provenance", "ranges", "result"]
SWEPT = BASE + ["thresholds"]


def run(binary, work, args, name="parameter.txt"):
    r = subprocess.run([binary, "--quiet"] + args + [name], cwd=work, capture_output=True)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode()


def read_report(path):
    with open(path, encoding="utf-8") as f:
        report = Report(f.read())
    assert external_references(report) == [], external_references(report)
    assert report.tags.count("script") == 1 and len(report.scripts) == 1
    assert report.tags[0] == "html" and report.tags.count("main") == 1
    return report


def check_against_record(report, record, line):
    assert report.report_line + "\n" == line, (report.report_line, line)
    assert report.facts["SHA-256"] == record["parameter_file"]["sha256"]
    assert report.facts["Bytes"] == str(record["parameter_file"]["bytes"])
    assert report.facts["Program"] == record["program"] + " " + record["version"]
    assert report.facts["Host"] == record["host"]
    assert report.facts["Started (UTC)"] == record["started"]
    assert report.facts["Grid points"] == str(record["points"])
    ranges = report.table("ranges")
    assert ranges[0] == ["parameter", "symbol", "low", "high", "count"], ranges[0]
    assert len(ranges) == 17
    for row, want in zip(ranges[1:], record["ranges"]):
        assert row[0] == str(want["parameter"]) and row[1] == want["symbol"], row
        assert float(row[2]) == want["low"] and float(row[3]) == want["high"], row
        assert int(row[4]) == want["count"], row
    thresholds = report.table("thresholds")
    assert len(thresholds) == 1 + len(record["thresholds"]), thresholds
    for row, want in zip(thresholds[1:], record["thresholds"]):
        assert float(row[0]) == want["critical"], row
        assert row[1] == (repr(want["alpha"]) if "alpha" in want else ""), row
        assert [int(row[i]) for i in (2, 4, 5, 6)] == [
            want[k] for k in ("discordant", "spurious", "masked", "undefined")], row
        assert row[3] == "%.6f" % want["proportion"], row


def every_section(binary, work, example):
    """Every output at once: the report holds what each file holds."""
    line = run(binary, work, [
        "--report", "r.html", "--record", "r.json", "--breakdown", "b.tsv", "--plot", "b.svg",
        "--maps", "m.tsv", "--maps-plot", "m.svg", "--map", "t:p2", "--map", "h1:N",
        "--alpha", "5e-8", "--critical", "2.5"])
    report = read_report(os.path.join(work, "r.html"))
    assert report.sections == SWEPT + ["breakdown", "maps"], report.sections
    with open(os.path.join(work, "r.json")) as f:
        record = json.load(f)
    check_against_record(report, record, line)
    with open(example, "rb") as f:
        assert report.facts["SHA-256"] == hashlib.sha256(f.read()).hexdigest()
    assert "--report r.html" in report.facts["Command line"], report.facts["Command line"]
    for section, picture, table in (("breakdown", "b.svg", "b.tsv"), ("maps", "m.svg", "m.tsv")):
        with open(os.path.join(work, picture), "rb") as f:
            assert report.picture(section) == f.read(), section
        with open(os.path.join(work, table)) as f:
            assert report.table(section) == tsv_rows(f.read()), section
    # Two maps at four critical values: the table is the --maps file's.
    assert len(report.table("maps")) == 1 + 4 * (3 * 3 + 3 * 3)
    # Every section is reachable from the page's list of sections.
    for section in report.sections:
        assert ("a", "href", "#" + section) in report.references, section


SYMBOLS = ["t", "g", "theta", "N", "p1", "q1", "p2", "q2", "f0(1)", "f1(1)", "f2(1)", "f0(2)",
           "f1(2)", "f2(2)", "h(1)", "h(2)"]


def power_section(binary, work):
    """With --power: the power table is the --power file's, the extremes'
    points the record's, the breakdown's and the maps' tables (and so their
    power columns) the --breakdown and --maps files', and the pictures the
    --plot file with its power panels and the --maps-plot file with its power
    heatmaps."""
    line = run(binary, work, [
        "--report", "p.html", "--power", "p.tsv", "--record", "p.json", "--breakdown", "b.tsv",
        "--plot", "b.svg", "--maps", "m.tsv", "--maps-plot", "m.svg", "--map", "t:p2",
        "--critical", "2.5", "--alpha", "1e-300"])
    report = read_report(os.path.join(work, "p.html"))
    assert report.sections == SWEPT + ["power", "breakdown", "maps"], report.sections
    with open(os.path.join(work, "p.json")) as f:
        record = json.load(f)
    check_against_record(report, record, line)
    with open(os.path.join(work, "p.tsv")) as f:
        assert report.table("power") == tsv_rows(f.read())
    points = report.table("power", 1)
    assert points[0] == ["critical", "extreme", "difference"] + SYMBOLS, points[0]
    assert len(points) == 1 + 2 * len(record["power"]), len(points)
    for i, want in enumerate(record["power"]):
        for row, extreme, name in ((points[1 + 2 * i], "max", "largest"),
                                   (points[2 + 2 * i], "min", "least")):
            assert float(row[0]) == want["critical"] and row[1] == name, row
            assert float(row[2]) == want[extreme + "_difference"], row
            where = want[extreme + "_point"]
            assert [float(v) for v in row[3:]] == [where[s] for s in SYMBOLS], row
    with open(os.path.join(work, "b.tsv")) as f:
        breakdown = tsv_rows(f.read())
    assert report.table("breakdown") == breakdown
    assert "power_difference" in breakdown[0] and "false_positive" in breakdown[0], breakdown[0]
    with open(os.path.join(work, "b.svg"), "rb") as f:
        picture = f.read()
    assert report.picture("breakdown") == picture
    assert b">power difference</text>" in picture
    with open(os.path.join(work, "m.tsv")) as f:
        maps = tsv_rows(f.read())
    assert report.table("maps") == maps and "power_difference" in maps[0], maps[0]
    with open(os.path.join(work, "m.svg"), "rb") as f:
        picture = f.read()
    assert report.picture("maps") == picture
    assert b"chance of rejecting, in each cell" in picture
    text = "".join(report.text)
    assert "noncentrality" in text and "null" in text, text
    assert ("a", "href", "#power") in report.references


def sections_follow_the_options(binary, work):
    """Each tallied section when one of its files was asked for, and only then;
    the other outputs and the report line as without --report."""
    plain = run(binary, work, [])
    cases = [
        ([], SWEPT),
        (["--breakdown", "x.tsv"], SWEPT + ["breakdown"]),
        (["--plot", "x.svg"], SWEPT + ["breakdown"]),
        (["--maps", "x.tsv", "--map", "g:q1"], SWEPT + ["maps"]),
        (["--maps-plot", "x.svg", "--map", "g:q1"], SWEPT + ["maps"]),
        (["--power", "x.tsv"], SWEPT + ["power"]),
        (["--power", "x.tsv", "--plot", "x.svg"], SWEPT + ["power", "breakdown"]),
    ]
    for args, sections in cases:
        line = run(binary, work, args + ["--report", "c.html"])
        assert line == plain, (args, line)
        report = read_report(os.path.join(work, "c.html"))
        assert report.sections == sections, (args, report.sections)
        assert report.report_line + "\n" == plain, args
        for section in ("breakdown", "maps"):
            if section in sections:
                ET.fromstring(report.picture(section))  # raises on a malformed picture
        if args and args[0].endswith("plot"):
            with open(os.path.join(work, "x.svg"), "rb") as f:
                with_report = f.read()
            run(binary, work, args)
            with open(os.path.join(work, "x.svg"), "rb") as f:
                assert f.read() == with_report, args


def dry_run(binary, work):
    """A dry run reports what it checked and that nothing was swept."""
    listing = run(binary, work, ["--dry-run"]).splitlines()
    with_report = run(binary, work, ["--dry-run", "--report", "d.html", "--plot", "p.svg"])
    # The estimate's figure changes from run to run; the rest is the same.
    assert with_report.splitlines()[:-1] == listing[:-1], with_report
    assert not os.path.exists(os.path.join(work, "p.svg"))
    report = read_report(os.path.join(work, "d.html"))
    assert report.sections == BASE, report.sections
    assert report.report_line is None
    text = "".join(report.text)
    assert "A dry run" in text and "Estimated time of the sweep" in text, text
    assert len(report.table("ranges")) == 17


# The name's bytes and how the report must spell it.
NAMES = [
    (b"a&<b>'\"c.txt", "a&<b>'\"c.txt"),
    (b"grid\xff.txt", "grid\ufffd.txt"),
    (b"tab\tand\x01.txt", "tab\tand\ufffd.txt"),
]


def names_stay_text(binary, work, example):
    for raw, shown in NAMES:
        shutil.copy(example, os.path.join(os.fsencode(work), raw))
        r = subprocess.run([binary, "--quiet", "--report", "n.html", "--plot", "n.svg", raw],
                           cwd=work, capture_output=True)
        assert r.returncode == 0, r.stderr
        report = read_report(os.path.join(work, "n.html"))
        assert report.facts["Parameter file"] == shown, (report.facts["Parameter file"], shown)
        assert report.title.endswith(": " + shown), report.title
        assert report.sections == SWEPT + ["breakdown"], report.sections
        ET.fromstring(report.picture("breakdown"))


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        shutil.copy(example, os.path.join(work, "parameter.txt"))
        every_section(binary, work, example)
        power_section(binary, work)
        sections_follow_the_options(binary, work)
        dry_run(binary, work)
        names_stay_text(binary, work, example)
    finally:
        shutil.rmtree(work)
    print("ok")


if __name__ == "__main__":
    main()
