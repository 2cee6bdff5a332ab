# Grids from files and from values: the program's reading, checks, messages
# and warnings, compared with what the program itself prints.
import math
import re
import warnings

import pytest

import admixsweep
from admixsweep import Grid, ParameterError, ParameterWarning
from conftest import EXAMPLE, GOOD, run_program

EXAMPLE_RANGES = [
    (0.1, 0.9, 3), (0, 20, 3), (0, 5, 3), (500, 2000, 3), (0.1, 0.5, 3), (0.05, 0.25, 3),
    (0.5, 1.5, 3), (0.5, 1.5, 3), (0.01, 0.05, 2), (0.02, 0.10, 2), (0.05, 0.30, 2),
    (0.01, 0.05, 2), (0.02, 0.10, 2), (0.05, 0.30, 2), (0.2, 0.8, 3), (0.2, 0.8, 3),
]

# The example's ranges under every kind of name a mapping takes.
EXAMPLE_MAPPING = {
    "t": (0.1, 0.9, 3), "g": (0, 20, 3), "theta": (0, 5, 3), "N": (500, 2000, 3),
    "p1": (0.1, 0.5, 3), "q1": (0.05, 0.25, 3), "p2": (0.5, 1.5, 3), "q2": (0.5, 1.5, 3),
    "f01": (0.01, 0.05, 2), "f1(1)": (0.02, 0.10, 2), "f21": (0.05, 0.30, 2),
    "f0(2)": (0.01, 0.05, 2), "f12": (0.02, 0.10, 2), "f2(2)": (0.05, 0.30, 2),
    "h1": (0.2, 0.8, 3), "h(2)": (0.2, 0.8, 3),
}


def quiet_grid(source):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return Grid.from_file(source) if isinstance(source, str) else Grid(source)


def test_a_mapping_a_sequence_and_the_file_give_the_same_grid():
    from_file = quiet_grid(str(EXAMPLE))
    assert quiet_grid(EXAMPLE_MAPPING) == from_file
    assert quiet_grid(EXAMPLE_RANGES) == from_file
    assert quiet_grid({("θ" if k == "theta" else k): v for k, v in EXAMPLE_MAPPING.items()}) \
        == from_file
    assert from_file.points == 3**10 * 2**6 == 3779136
    assert from_file.ranges[2] == (0.0, 5.0, 3)  # theta as written, in percent
    assert from_file.as_dict()["theta"] == (0.0, 5.0, 3)


@pytest.mark.parametrize("path", GOOD + [EXAMPLE], ids=lambda p: p.name)
def test_text_reads_back_as_the_same_grid(path, tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        grid = Grid.from_file(path)
        again = Grid(grid.ranges)
        target = tmp_path / "grid.txt"
        again.write(target)
        assert Grid.from_file(target) == grid
    assert again.sha256 == admixsweep._core.text_sha256(target.read_text())


def test_reals_that_print_badly_survive_the_text(tmp_path):
    ranges = list(EXAMPLE_RANGES)
    ranges[0] = (0.1 + 0.2, math.nextafter(0.9, 1), 3)
    ranges[1] = (-0.0, 5e-324, 2)
    ranges[3] = (math.inf, -math.inf, 1)
    ranges[4] = (math.nan, 1e300, 2)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ParameterWarning)
        grid = Grid(ranges)
        grid.write(tmp_path / "g.txt")
        back = Grid.from_file(tmp_path / "g.txt")
    assert back == grid
    assert math.copysign(1, back.ranges[1][0]) == -1
    assert back != quiet_grid(EXAMPLE_RANGES)


# Bad files: the module's ParameterError and warnings carry exactly the
# program's standard error.
BAD_FILES = {
    "not-a-number": "title\n0.1 x 3\n",
    "ends-early": "title\n0.1 0.9 3\n\n0 20 3\n",
    "count-zero": None,  # the example with a count of 0
    "count-too-big": None,  # a count beyond 32 bits
    "outside-domains-then-bad": "title\n2 0.9 3\n\n0 20 3x\n\n-1 5 3\n\nfoo\n",
    "overflowing-grid": None,
}


def bad_text(name):
    if BAD_FILES[name] is not None:
        return BAD_FILES[name]
    lines = EXAMPLE.read_text().splitlines(keepends=True)
    if name == "count-zero":
        lines[7] = "500 2000 0\n"
    elif name == "count-too-big":
        lines[7] = "500 2000 99999999999\n"
    else:
        lines = [ln.replace(" 3\n", " 2000000\n") for ln in lines]
    return "".join(lines)


@pytest.mark.parametrize("name", sorted(BAD_FILES))
def test_a_bad_file_fails_with_the_programs_messages(name, tmp_path):
    path = tmp_path / f"{name}.txt"
    path.write_text(bad_text(name))
    status, out, err = run_program("--dry-run", path)
    assert status == 1 and out == ""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ParameterError) as raised:
            Grid.from_file(str(path))
    shown = "".join(f"{w.filename}:{w.lineno}: warning: {w.message}\n" for w in caught)
    assert all(w.category is ParameterWarning for w in caught)
    assert shown + str(raised.value) + "\n" == err
    assert raised.value.path == str(path)
    assert isinstance(raised.value, ValueError)


@pytest.mark.parametrize("path", GOOD, ids=lambda p: p.name)
def test_warnings_of_a_good_file_are_the_programs(path):
    status, _, err = run_program("--dry-run", path)
    assert status == 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        Grid.from_file(str(path))
    assert "".join(f"{w.filename}:{w.lineno}: warning: {w.message}\n" for w in caught) == err


def test_warnings_can_be_made_errors_like_strict():
    ranges = list(EXAMPLE_RANGES)
    ranges[2] = (0, 150, 3)
    with warnings.catch_warnings():
        warnings.simplefilter("error", ParameterWarning)
        with pytest.raises(ParameterWarning, match=r"parameter 3 \(theta\): the high value 150"):
            Grid(ranges)


def test_values_warn_at_the_callers_line():
    ranges = list(EXAMPLE_RANGES)
    ranges[3] = (0, 2000, 3)
    with pytest.warns(ParameterWarning) as caught:
        Grid(ranges)
    assert [str(w.message) for w in caught] == [
        "parameter 4 (N): the low value 0 is outside the domain of a group size (1 or more); "
        "it is used as given"]
    assert caught[0].filename == __file__


@pytest.mark.parametrize("change, error, message", [
    ({"N": (500, 2000, 0)}, ParameterError, re.escape(
        "parameter 4 (N): count 0 gives an empty grid; every count must be at least 1")),
    ({"h(2)": (0, 1, 2**31)}, ParameterError,
     re.escape("parameter 16 (h(2)): count 2147483648 does not fit a 32-bit integer")),
    ({"x": (0, 1, 2)}, ParameterError, "unknown parameter 'x'"),
    ({"H1": (0, 1, 2)}, ParameterError, "unknown parameter 'H1'"),
    ({5: (0, 1, 2)}, ParameterError, "unknown parameter 5 "),
    ({"h\udcff": (0, 1, 2)}, ParameterError, re.escape("unknown parameter 'h\\udcff'")),
    ({"h(1)": (0, 1, 2), "h1": (0, 1, 2)}, ParameterError,
     r"parameter 15 \(h\(1\)\) is given twice"),
    ({"t": None}, ParameterError, "missing parameter t$"),
    ({"t": (0, 1)}, TypeError, r"parameter 1 \(t\): expected a \(low, high, count\) triple"),
    ({"t": (0, 1, 2.0)}, TypeError, r"parameter 1 \(t\): the count must be an integer"),
    ({"g": ("0", 1, 2)}, TypeError, r"parameter 2 \(g\): the low value must be a real number"),
])
def test_bad_values_are_refused(change, error, message):
    mapping = dict(EXAMPLE_MAPPING)
    for key, value in change.items():
        if value is None:
            del mapping[key]
        else:
            mapping[key] = value
    with pytest.raises(error, match=message):
        Grid(mapping)


def test_a_grid_beyond_64_bits_is_refused():
    ranges = [(1, 1, 2**31 - 1)] * 16
    with pytest.raises(ParameterError, match=r"more than 9223372036854775807 points"):
        Grid(ranges)
    with pytest.raises(ParameterError, match="a grid has 16 ranges, not 15"):
        Grid(EXAMPLE_RANGES[:15])


def test_a_missing_file_is_an_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        Grid.from_file(tmp_path / "none.txt")
    with pytest.raises(IsADirectoryError):
        Grid.from_file(tmp_path)
