# sweep(..., report=path): the program's --report page from the module, read
# back with html.parser (tests/e2e/html_report_reading.py): the sections
# asked for, the module's numbers and tables, nothing external; and the path
# refused or failing before the sweep, as the program's.
import sys

import pytest

import admixsweep
from admixsweep import sweep
from conftest import EXAMPLE, SOURCE, run_program

sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
from html_report_reading import Report, external_references, tsv_rows  # noqa: E402


def read_report(path):
    report = Report(path.read_text(encoding="utf-8"))
    assert external_references(report) == []
    return report


def test_the_page_holds_the_modules_numbers_and_the_programs_tables(tmp_path):
    page = tmp_path / "r.html"
    result = sweep(EXAMPLE, alpha=[5e-8], breakdown=True, maps=["t:p2"], threads=2, report=page)
    report = read_report(page)
    assert report.sections == ["provenance", "ranges", "result", "thresholds", "breakdown",
                               "maps"]
    assert report.report_line + "\n" == result.report_line
    assert report.facts["Program"] == "admixsweep-python " + admixsweep._core.version
    assert report.facts["Parameter file"] == str(EXAMPLE)
    assert report.facts["SHA-256"] == result.record["parameter_file"]["sha256"]
    rows = report.table("thresholds")[1:]
    assert [int(r[2]) for r in rows] == [t.discordant for t in result.thresholds]
    assert [int(r[4]) for r in rows] == [t.spurious for t in result.thresholds]
    # The tables are the program's files for the same grid.
    status, line, err = run_program("--alpha", "5e-8", "--breakdown", tmp_path / "b.tsv",
                                    "--maps", tmp_path / "m.tsv", "--map", "t:p2", EXAMPLE)
    assert status == 0, err
    assert line == result.report_line
    assert report.table("breakdown") == tsv_rows((tmp_path / "b.tsv").read_text())
    assert report.table("maps") == tsv_rows((tmp_path / "m.tsv").read_text())


def test_a_grid_given_as_values_and_no_tally(tmp_path):
    page = tmp_path / "v.html"
    grid = admixsweep.Grid.from_file(EXAMPLE)
    result = sweep(admixsweep.Grid(grid.ranges), report=page)
    report = read_report(page)
    assert report.sections == ["provenance", "ranges", "result", "thresholds"]
    assert report.facts["Parameter file"] == "(a grid given as values)"
    assert report.report_line + "\n" == result.report_line


@pytest.mark.parametrize("where, error, message", [
    ("grid", ValueError, r"^the report file '.*g\.txt' is the parameter file '.*g\.txt'; "
                         r"writing it would destroy the input$"),
    ("missing/r.html", OSError, r"^cannot open '.*missing/r\.html' for writing: "
                                r"No such file or directory$"),
    ("", ValueError, "report: expected a file name"),
    (3, TypeError, "report: expected a path"),
])
def test_a_bad_place_fails_before_the_sweep(tmp_path, where, error, message):
    grid_file = tmp_path / "g.txt"
    grid_file.write_bytes(EXAMPLE.read_bytes())
    report = grid_file if where == "grid" else (
        tmp_path / where if isinstance(where, str) and where else where)
    calls = []
    with pytest.raises(error, match=message):
        sweep(grid_file, report=report, progress=lambda done, total: calls.append(done))
    assert calls == []  # no point was swept
    assert grid_file.read_bytes() == EXAMPLE.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["g.txt"]
