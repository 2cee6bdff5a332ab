#!/usr/bin/python3
"""The --report page in headless Chromium: printed to PDF (A4 pages, the
folded tables opened for print, the text of every section there), and its
tables sorted by the page's own script (numbers as numbers, both ways).
Skipped (status 77) without chromium or poppler's pdfinfo and pdftotext.

Usage: check_html_render.py ADMIXSWEEP_BINARY EXAMPLE_PARAMETER_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from html_report_reading import Report  # noqa: E402

SKIP = 77


def chromium(work, *args):
    """Headless Chromium on its own profile, with no network of its own."""
    profile = tempfile.mkdtemp(dir=work)
    command = ["chromium", "--headless", "--disable-gpu", "--disable-background-networking",
               "--no-first-run", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    r = subprocess.run(command + list(args), capture_output=True, timeout=600)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode()


def printed(work, page):
    pdf = os.path.join(work, "report.pdf")
    chromium(work, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    assert "(A4)" in info, info
    pages = int(next(l for l in info.splitlines() if l.startswith("Pages:")).split()[1])
    assert pages >= 2, info
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    return text


def sorted_by_script(work, page):
    """The page after its script sorted the critical values' table by the
    critical value (one click: up) and the breakdown's by points (two: down)."""
    with open(page, encoding="utf-8") as f:
        html = f.read()
    clicks = ("<script>"
              "document.querySelector('#thresholds th:nth-child(1)').click();"
              "var p=document.querySelector('#breakdown th:nth-child(8)');p.click();p.click();"
              "</script></body>")
    clicked = os.path.join(work, "clicked.html")
    with open(clicked, "w", encoding="utf-8") as f:
        f.write(html.replace("</body>", clicks))
    return chromium(work, "--dump-dom", "file://" + clicked)


def main():
    binary, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not shutil.which("chromium") or not shutil.which("pdfinfo") or not shutil.which("pdftotext"):
        print("chromium, pdfinfo or pdftotext missing")
        return SKIP
    work = tempfile.mkdtemp()
    try:
        shutil.copy(example, os.path.join(work, "parameter.txt"))
        r = subprocess.run([binary, "--quiet", "--report", "r.html", "--breakdown", "b.tsv",
                            "--maps-plot", "m.svg", "--map", "t:p2", "--critical", "29.5",
                            "--critical", "2.5", "parameter.txt"],
                           cwd=work, capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        page = os.path.join(work, "r.html")
        text = printed(work, page)
        for heading in ("Provenance", "The sixteen ranges", "The report line",
                        "Discordant points per critical value", "Breakdown by parameter",
                        "Two-parameter maps"):
            assert heading in text, heading
        assert r.stdout.strip() in text
        # The folded tables print open: the breakdown's last row is there.
        with open(os.path.join(work, "b.tsv")) as f:
            last = f.read().splitlines()[-1].split("\t")
        assert " ".join(last[6:12]) in " ".join(text.split()), last

        report = Report(sorted_by_script(work, page))
        critical = [float(row[0]) for row in report.table("thresholds")[1:]]
        assert critical == sorted(critical) and critical[0] == 2.5, critical
        points = [int(row[7]) for row in report.table("breakdown")[1:]]
        assert points == sorted(points, reverse=True) and points[0] > points[-1], points
    finally:
        shutil.rmtree(work)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
