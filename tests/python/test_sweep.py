# sweep() against the program: the report line, the record's counts and the
# breakdown, bit for bit, on the example and the fixtures; threads; options.
import json
import math
import sys
import threading
import warnings

import numpy as np
import pytest

import admixsweep
from admixsweep import Grid, sweep
from conftest import EXAMPLE, FIXTURES, GOOD, run_program
from test_grid import EXAMPLE_MAPPING

EXTRA = ["--critical", "0.5", "--alpha", "5e-8", "--alpha", "0.2"]
GOOD_BY_NAME = {p.stem: p for p in GOOD}


def grid_of(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return Grid.from_file(path)


def round_trip(v):
    """The program's text of a critical value: the shortest of %.15g, %.16g,
    %.17g that reads back."""
    for digits in (15, 16, 17):
        text = "%.*g" % (digits, v)
        if float(text) == v:
            return text
    raise AssertionError(v)


def level(alpha):
    """The program's text of an alpha column: empty for NaN."""
    return "" if math.isnan(alpha) else round_trip(alpha)


def breakdown_tsv(frame):
    """A breakdown data frame written as the program writes --breakdown."""
    def real(v):
        return "nan" if math.isnan(v) else "%.17g" % v
    lines = ["\t".join(frame.columns) + "\n"]
    for r in frame.itertuples(index=False):
        lines.append("\t".join([
            str(r.parameter), r.symbol, str(r.index), r.value, real(r.value_min),
            real(r.value_max), round_trip(r.critical), str(r.points), str(r.discordant),
            str(r.spurious), str(r.masked), str(r.undefined), "%.6f" % r.proportion,
            level(r.alpha)]) + "\n")
    return "".join(lines)


# The example with theta's ends where x / 100 and x * 0.01 differ.
ODD_THETA = "odd-theta"
CASES = GOOD + [EXAMPLE, ODD_THETA]


@pytest.fixture(scope="module")
def program_runs(tmp_path_factory):
    """The path, the program's report line, record and breakdown for every case."""
    runs = {}
    for case in CASES:
        out_dir = tmp_path_factory.mktemp(str(case).replace("/", "_"))
        path = case
        if case == ODD_THETA:
            path = out_dir / "odd.txt"
            path.write_text(EXAMPLE.read_text().replace("\n0 5 3\n", "\n3.1 6.2 3\n"))
        status, out, err = run_program(*EXTRA, "--record", out_dir / "run.json", "--breakdown",
                                       out_dir / "b.tsv", path)
        assert status == 0, err
        runs[case] = (path, out, json.loads((out_dir / "run.json").read_text()),
                      (out_dir / "b.tsv").read_text())
    return runs


@pytest.mark.parametrize("case", CASES, ids=str)
def test_the_programs_numbers(case, program_runs):
    path, line, record, tsv = program_runs[case]
    result = sweep(grid_of(path), alpha=[5e-8, 0.2], critical=[0.5], breakdown=True)
    assert result.report_line == line
    assert result.record["thresholds"] == record["thresholds"]
    assert [t._asdict() for t in result.thresholds] == [
        {"alpha": None, **t} if "alpha" not in t else t for t in record["thresholds"]]
    for key in ("ranges", "points", "parameter_file", "version", "dry_run", "processes",
                "resumed", "segments", "threads", "kernel"):
        assert result.record[key] == record[key], key
    assert result.record["program"] == "admixsweep-python"
    assert breakdown_tsv(result.breakdown) == tsv


def test_the_same_numbers_on_one_thread_and_many():
    grid = grid_of(EXAMPLE)
    one = sweep(grid, threads=1, alpha=1e-3, breakdown=True)
    many = sweep(grid, threads=7, alpha=1e-3, breakdown=True)
    assert (one.threads, many.threads) == (1, 7)
    assert one.record["threads"] == 1 and many.record["threads"] == 7
    assert one.thresholds == many.thresholds
    assert one.breakdown.equals(many.breakdown)
    assert sweep(grid).thresholds == one.thresholds[:2]


def test_a_grid_from_a_mapping_sweeps_like_the_file():
    from_file = sweep(EXAMPLE, critical=[1.0])
    from_values = sweep(EXAMPLE_MAPPING, critical=[1.0])
    assert from_values.thresholds == from_file.thresholds
    assert from_values.report_line == "0.094813, 0.075479\n"
    # A grid given as values is named by its file text.
    text = from_values.grid.text()
    assert from_values.record["parameter_file"] == {
        "path": "", "bytes": len(text.encode()),
        "sha256": admixsweep._core.text_sha256(text)}


def test_the_breakdown_without_pandas_is_a_structured_array(monkeypatch):
    grid = grid_of(EXAMPLE)
    frame = sweep(grid, threads=2, breakdown=True).breakdown
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas fails
    array = sweep(grid, threads=2, breakdown=True).breakdown
    assert isinstance(array, np.ndarray) and array.dtype.names == tuple(frame.columns)
    for name in frame.columns:
        if array[name].dtype.kind == "f":  # alpha and value_min, value_max: NaN where empty
            assert np.array_equal(array[name], frame[name].to_numpy(), equal_nan=True), name
        else:
            assert list(array[name]) == list(frame[name]), name
    assert sweep(grid).breakdown is None


def test_directions_add_up_and_the_record_is_json():
    result = sweep(grid_of(GOOD[0]), critical=[1e-300, 100.0])
    for t in result.thresholds:
        assert t.spurious + t.masked + t.undefined == t.discordant
        assert t.proportion == float(t.discordant) / float(result.points)
    assert result.threshold(100.0).critical == 100.0
    with pytest.raises(KeyError):
        result.threshold(2.0)
    assert result.proportions == (result.thresholds[0].proportion,
                                  result.thresholds[1].proportion)
    assert result.record["kernel"] == result.kernel


@pytest.mark.parametrize("kwargs, error, message", [
    ({"threads": 0}, ValueError,
     r"^invalid thread count '0' \(expected a whole number from 1 to 4096\)$"),
    ({"threads": 4097}, ValueError, "invalid thread count '4097'"),
    ({"threads": 2.0}, TypeError, "threads: expected an integer"),
    ({"critical": [0.0]}, ValueError,
     r"^invalid critical value '0.0' \(expected a finite number above 0\)$"),
    ({"critical": [math.inf]}, ValueError, "invalid critical value 'inf'"),
    ({"critical": [math.nan]}, ValueError, "invalid critical value 'nan'"),
    ({"alpha": [1.0]}, ValueError,
     r"^invalid significance level '1.0' \(expected a number above 0 and below 1\)$"),
    ({"alpha": [0.0]}, ValueError, "invalid significance level '0.0'"),
    ({"alpha": ["0.05"]}, TypeError, "alpha: expected real numbers"),
    ({"critical": [1, 2, 3, 4, 5, 6, 7]}, ValueError,
     r"too many critical values \(at most 6 besides 3.8414 and 6.6345\)"),
    ({"maps": ["t:t"]}, ValueError, r"^invalid map 't:t': the two parameters must differ$"),
    ({"maps": [("t", "x")]}, ValueError, r"^invalid map 't:x': unknown parameter 'x'"),
    ({"maps": ["t"]}, ValueError, r"^invalid map 't' \(expected X:Y"),
    ({"maps": "t:g"}, ValueError, "maps: expected pairs of parameters or 'all'"),
    ({"progress": 3}, TypeError, "progress: expected a callable"),
])
def test_bad_arguments(kwargs, error, message):
    with pytest.raises(error, match=message):
        sweep(grid_of(GOOD[0]), **kwargs)


MAPS_TSV_COLUMNS = ["x_symbol", "x_index", "x_value", "y_symbol", "y_index", "y_value",
                    "critical", "points", "discordant", "spurious", "masked", "undefined",
                    "proportion", "alpha"]


def maps_tsv(frame):
    """A maps data frame written as the program writes --maps (the table's
    columns; the frame has the values' numbers too)."""
    lines = ["\t".join(MAPS_TSV_COLUMNS) + "\n"]
    for r in frame.itertuples(index=False):
        lines.append("\t".join([
            r.x_symbol, str(r.x_index), r.x_value, r.y_symbol, str(r.y_index), r.y_value,
            round_trip(r.critical), str(r.points), str(r.discordant), str(r.spurious),
            str(r.masked), str(r.undefined), "%.6f" % r.proportion, level(r.alpha)]) + "\n")
    return "".join(lines)


@pytest.mark.parametrize("path", [EXAMPLE] + GOOD, ids=lambda p: p.name)
def test_maps_are_the_programs(path, tmp_path):
    grid = grid_of(path)
    status, _, err = run_program("--map", "t:p2", "--map", "theta:h1", "--map", "f01:f22",
                                 "--alpha", "1e-3", "--maps", tmp_path / "m.tsv", path)
    assert status == 0, err
    result = sweep(grid, maps=["t:p2", ("θ", "h1"), ("f0(1)", "f22"), "theta:h(1)"],
                   alpha=1e-3, threads=3)
    assert maps_tsv(result.maps) == (tmp_path / "m.tsv").read_text()
    status, _, err = run_program("--maps", tmp_path / "all.tsv", path)
    assert status == 0, err
    assert maps_tsv(sweep(grid, maps="all").maps) == (tmp_path / "all.tsv").read_text()
    assert result.breakdown is None and sweep(grid).maps is None


def power_tsv(table) -> str:
    """The --power table as the program writes it, from the power frame."""
    def real(v):
        return "nan" if math.isnan(v) else "%.17g" % v
    lines = ["critical\tpoints\tdefined\tpower_mixed\tpower_averaged\tpower_difference\t"
             "disagreement\tmax_difference\tmin_difference\tnull_defined\tfalse_positive\t"
             "nominal\n"]
    for r in table.itertuples():
        lines.append("\t".join([
            round_trip(r.critical), str(r.points), str(r.defined), real(r.power_mixed),
            real(r.power_averaged), real(r.power_difference), real(r.disagreement),
            real(r.max_difference), real(r.min_difference), str(r.null_defined),
            real(r.false_positive), real(r.nominal)]) + "\n")
    return "".join(lines)


@pytest.mark.parametrize("path", [EXAMPLE] + GOOD, ids=lambda p: p.name)
def test_the_power_table_and_record_are_the_programs(path, tmp_path):
    status, _, err = run_program("--alpha", "0.2", "--power", tmp_path / "p.tsv", "--record",
                                 tmp_path / "r.json", "--breakdown", tmp_path / "b.tsv", path)
    assert status == 0, err
    result = sweep(grid_of(path), alpha=0.2, power=True, breakdown=True, threads=3)
    assert power_tsv(result.power) == (tmp_path / "p.tsv").read_text()
    assert result.record["power"] == json.loads((tmp_path / "r.json").read_text())["power"]
    program_rows = (tmp_path / "b.tsv").read_text().splitlines()[1:]
    columns = ["defined", "power_mixed", "power_averaged", "power_difference", "disagreement",
               "null_defined", "false_positive"]
    for row, line in zip(result.breakdown.itertuples(), program_rows):
        fields = line.split("\t")[-7:]
        for name, text in zip(columns, fields):
            value = getattr(row, name)
            assert (math.isnan(value) and text == "nan") or value == float(text), name
    plain = sweep(grid_of(path))
    assert plain.power is None and "power" not in plain.record


def test_the_maps_power_columns_are_the_programs(tmp_path):
    maps = ["t:h1", "p1:N", "h2:N", "h1:h2", "t:g"]
    options = [x for m in maps for x in ("--map", m)]
    status, _, err = run_program(*options, "--power", tmp_path / "p.tsv", "--maps",
                                 tmp_path / "m.tsv", EXAMPLE)
    assert status == 0, err
    result = sweep(grid_of(EXAMPLE), power=True, maps=maps, threads=2)
    program_rows = (tmp_path / "m.tsv").read_text().splitlines()[1:]
    columns = ["defined", "power_mixed", "power_averaged", "power_difference", "disagreement",
               "null_defined", "false_positive"]
    assert len(result.maps) == len(program_rows)
    for row, line in zip(result.maps.itertuples(), program_rows):
        for name, text in zip(columns, line.split("\t")[-7:]):
            value = getattr(row, name)
            assert (math.isnan(value) and text == "nan") or value == float(text), name
    assert "power_mixed" not in sweep(grid_of(EXAMPLE), maps=maps).maps.columns


def test_the_programs_option_messages_match():
    # The messages above are the program's own: spot-check two of them.
    _, _, err = run_program("--threads", "0", EXAMPLE)
    assert "invalid thread count '0' (expected a whole number from 1 to 4096)" in err
    _, _, err = run_program("--alpha", "1.0", EXAMPLE)
    assert "invalid significance level '1.0' (expected a number above 0 and below 1)" in err
    _, _, err = run_program("--map", "t:t", "--maps", "/dev/null", EXAMPLE)
    assert "invalid map 't:t': the two parameters must differ" in err


def test_progress_is_reported_on_the_calling_thread():
    calls = []
    caller = threading.get_ident()
    result = sweep(grid_of(EXAMPLE), threads=1,
                   progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert calls[-1] == (result.points, result.points, caller)
    assert all(t == caller and total == result.points for _, total, t in calls)
    assert [d for d, _, _ in calls] == sorted(d for d, _, _ in calls)


def test_every_pair_keeps_the_programs_limit():
    ranges = {**EXAMPLE_MAPPING, "h1": (0.2, 0.8, 600), "h(2)": (0.2, 0.8, 600)}
    with pytest.raises(ValueError, match="more than 262144 cells of maps; name the maps"):
        sweep(ranges, maps="all")


MIXED_NAN = FIXTURES / "maps" / "mixed-nan.txt"


def numbers_of(text):
    """The least and the greatest number of a value as the maps print it
    ("a", "a..b", either with ";nan"; "nan" alone when none is a number)."""
    numbers = text.removesuffix(";nan")
    if numbers == "nan":
        return (math.nan, math.nan)
    low, _, high = numbers.partition("..")
    return (float(low), float(high or low))


def same_number(a, b):
    """a and b the same number (-0 is not +0) or both NaN."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1, a) == math.copysign(1, b)


# Each map value's numbers, as the breakdown has them for its value: from
# levels that mix NaN and numbers (p2, q2 of the mixed-nan fixture), that are NaN
# alone (p1's first index in nan.txt) and that move (p2 of the example).
@pytest.mark.parametrize("path, pairs", [
    (MIXED_NAN, ["p2:p1", "t:q2"]), (GOOD_BY_NAME["nan"], ["p1:p2", "N:p1"]),
    (EXAMPLE, ["t:p2", "f21:h2"])], ids=lambda v: getattr(v, "name", None))
def test_the_maps_value_numbers_follow_their_text(path, pairs, tmp_path):
    result = sweep(grid_of(path), maps=pairs, alpha=5e-8)
    frame = result.maps
    for axis in ("x", "y"):
        assert frame[f"{axis}_value_min"].dtype == np.float64
        for text, low, high in zip(frame[f"{axis}_value"], frame[f"{axis}_value_min"],
                                   frame[f"{axis}_value_max"]):
            want = numbers_of(text)
            assert same_number(low, want[0]) and same_number(high, want[1]), (text, low, high)
    status, _, err = run_program(*[a for p in pairs for a in ("--map", p)], "--alpha", "5e-8",
                                 "--maps", tmp_path / "m.tsv", path)
    assert status == 0, err
    assert maps_tsv(frame) == (tmp_path / "m.tsv").read_text()


def test_the_maps_value_numbers_of_a_level_mixing_nan():
    frame = sweep(grid_of(MIXED_NAN), maps=["t:q2"]).maps
    row = frame[(frame.x_index == 1) & (frame.y_index == 2)].iloc[0]
    assert row.y_value == "0.27000000000000002..0.29999999999999999;nan"
    assert (row.y_value_min, row.y_value_max) == (0.27, 0.3)
    assert (row.x_value, row.x_value_min, row.x_value_max) == ("0.20000000000000001", 0.2, 0.2)
    nan_only = sweep(grid_of(GOOD_BY_NAME["nan"]), maps=["p1:p2"]).maps.iloc[0]
    assert nan_only.x_value == "nan"
    assert math.isnan(nan_only.x_value_min) and math.isnan(nan_only.x_value_max)


# Why the tables have alpha: pandas' default parser may read
# 29.716785489763062 as another double, and then the record's critical value
# finds no row of the table it read; alpha finds them, in the table as pandas
# reads it and in the frame.
def test_alpha_finds_the_rows_of_a_level(tmp_path):
    pd = pytest.importorskip("pandas")
    # The order sweep() gives them: critical first, then alpha.
    status, _, err = run_program("--critical", "2.5", "--alpha", "5e-8", "--alpha", "0.2",
                                 "--breakdown", tmp_path / "b.tsv", "--record",
                                 tmp_path / "r.json", EXAMPLE)
    assert status == 0, err
    table = pd.read_csv(tmp_path / "b.tsv", sep="\t")
    assert table["alpha"].dtype == np.float64
    record = json.loads((tmp_path / "r.json").read_text())
    genome_wide = next(t for t in record["thresholds"] if t.get("alpha") == 5e-8)["critical"]
    rows = table[table.alpha == 5e-8]
    assert len(rows) == len(table) // 5  # one row in five: five critical values
    assert (abs(rows.critical - genome_wide) < 1e-12).all()
    assert len(table[table.alpha == 0.2]) == len(rows)
    assert table[table.alpha.isna()].critical.isin([3.8414, 6.6345, 2.5]).all()

    result = sweep(EXAMPLE, alpha=[5e-8, 0.2], critical=[2.5], breakdown=True)
    frame = result.breakdown
    assert frame["alpha"].dtype == np.float64
    assert list(frame[frame.alpha == 5e-8].index) == list(rows.index)
    assert (frame[frame.alpha == 5e-8].critical == genome_wide).all()
    assert frame[frame.alpha.isna()].critical.isin([3.8414, 6.6345, 2.5]).all()


# One spelling printed everywhere (SYMBOLS, the tables, as_dict), θ taken too.
def test_symbols_are_the_tables(tmp_path):
    assert admixsweep.SYMBOLS[2] == "theta"
    result = sweep(grid_of(EXAMPLE), breakdown=True, maps=[("θ", "t")])
    assert tuple(dict.fromkeys(result.breakdown.symbol)) == admixsweep.SYMBOLS
    assert tuple(grid_of(EXAMPLE).as_dict()) == admixsweep.SYMBOLS
    assert set(result.maps.x_symbol) == {admixsweep.SYMBOLS[2]}
    for name in ("θ", "theta"):
        status, _, err = run_program("--map", f"{name}:t", "--maps", tmp_path / f"{name}.tsv",
                                     EXAMPLE)
        assert status == 0, err
    assert (tmp_path / "θ.tsv").read_text() == (tmp_path / "theta.tsv").read_text()
    assert maps_tsv(result.maps) == (tmp_path / "theta.tsv").read_text()
