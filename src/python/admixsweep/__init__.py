"""admixsweep from Python: the program's sweep of a two-subpopulation
association model, for notebooks and pipelines.

A grid comes from a parameter file or from Python values and is checked
exactly as the program checks a file: the same messages, raised as
ParameterError (a ValueError), and the same warnings, issued as
ParameterWarning (a UserWarning). sweep() runs the program's sweep on it and
returns the counts of discordant grid points at every critical value, split
by direction, the breakdown by parameter level if asked for, and the run
record; the numbers are the program's, bit for bit.

    >>> import admixsweep
    >>> grid = admixsweep.Grid.from_file("parameter.txt")
    >>> result = admixsweep.sweep(grid, alpha=[5e-8])
    >>> result.report_line
    '0.094813, 0.075479\\n'

To make warnings fail a grid (the program's --strict):
warnings.simplefilter("error", admixsweep.ParameterWarning).
"""

from __future__ import annotations

import json
import os
import sys
from typing import NamedTuple

from . import _core
from ._arguments import map_texts, reals, threads_text
from ._errors import ParameterError, ParameterWarning, issue_warnings
from ._names import SYMBOLS
from ._ranges import ranges_of
from ._tables import BREAKDOWN_COLUMNS, MAPS_COLUMNS, POWER_COLUMNS, POWER_ROW_COLUMNS, frame

__version__ = _core.version

__all__ = [
    "SYMBOLS",
    "Grid",
    "ParameterError",
    "ParameterWarning",
    "SweepResult",
    "Threshold",
    "sweep",
]


def _float_key(x: float) -> str:
    return x.hex() if x == x else "nan"


class Grid:
    """The sixteen ranges of a sweep, checked as the program checks a file.

    ``Grid(ranges)`` takes sixteen ``(low, high, count)`` triples in file order,
    or a mapping from parameter to triple, with θ in percent as in the file.
    A mapping's keys are the printed symbols (``SYMBOLS``: ``theta``,
    ``h(1)``, ``f0(1)``, ...), their forms without parentheses (``h1``,
    ``h2``, ``f01``, ``f11``, ``f21``, ``f02``, ``f12``, ``f22``) or ``θ``.
    ``Grid.from_file(path)`` reads a parameter file. Either raises ParameterError for a grid the
    program refuses (every count at least 1, at most 2^63 - 1 points) and
    issues a ParameterWarning for each warning the program gives.
    """

    __slots__ = ("_ranges", "_points", "_path", "_bytes", "_sha256")

    def __init__(self, ranges):
        triples = ranges_of(ranges)
        checked = _core.check_values(triples)
        issue_warnings(checked["warnings"], None)
        if checked["error"] is not None:
            raise ParameterError(checked["error"]["message"])
        text = _core.file_text(triples)
        self._ranges = tuple(tuple(r) for r in checked["ranges"])
        self._points = checked["points"]
        self._path = None
        self._bytes = len(text.encode())
        self._sha256 = _core.text_sha256(text)

    @classmethod
    def from_file(cls, path: str | os.PathLike) -> Grid:
        """Reads the parameter file at ``path`` as the program does (warnings,
        then ParameterError or OSError for a file that cannot be read)."""
        name = os.fsdecode(os.fspath(path))
        read = _core.read_file(name)
        issue_warnings(read["warnings"], name)
        error = read["error"]
        if error is not None:
            if "errno" in error:
                raise OSError(error["errno"], error["reason"], name)
            raise ParameterError(error["message"], name, error["line"] or None, error["context"])
        grid = cls.__new__(cls)
        grid._ranges = tuple(tuple(r) for r in read["ranges"])
        grid._points = read["points"]
        grid._path = name
        grid._bytes = read["bytes"]
        grid._sha256 = read["sha256"]
        return grid

    @property
    def ranges(self) -> tuple[tuple[float, float, int], ...]:
        """The sixteen (low, high, count) ranges as written (θ in percent)."""
        return self._ranges

    @property
    def points(self) -> int:
        """The number of grid points: the product of the sixteen counts."""
        return self._points

    @property
    def path(self) -> str | None:
        """The parameter file read, or None for a grid given as values."""
        return self._path

    @property
    def sha256(self) -> str:
        """SHA-256 of the file's bytes, or of text() for a grid given as values."""
        return self._sha256

    def as_dict(self) -> dict[str, tuple[float, float, int]]:
        """The ranges by the program's symbols (t, g, theta, N, ..., h(2))."""
        return dict(zip(SYMBOLS, self._ranges))

    def text(self) -> str:
        """A parameter file that reads back as exactly these ranges."""
        return _core.file_text(list(self._ranges))

    def write(self, path: str | os.PathLike) -> None:
        """Writes text() to ``path``, through a temporary file beside it renamed
        into place: a file already there stays whole until the new one is."""
        _core.write_text(os.fsdecode(os.fspath(path)), self.text())

    def _key(self):
        return tuple((_float_key(lo), _float_key(hi), n) for lo, hi, n in self._ranges)

    def __eq__(self, other):
        """Grids are equal when their ranges are the same doubles and counts."""
        if not isinstance(other, Grid):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self):
        return hash(self._key())

    def __repr__(self):
        source = f"path={self._path!r}" if self._path is not None else "values"
        return f"<admixsweep.Grid {source}, {self._points} points>"


class Threshold(NamedTuple):
    """The counts at one critical value c (X1 the admixed, X2 the homogeneous
    population's statistic): discordant, (X1 - c) * (X2 - c) is not >= 0;
    spurious, X1 - c > 0 and X2 - c < 0; masked, X1 - c < 0 and X2 - c > 0;
    undefined, the product is not a number. spurious + masked + undefined =
    discordant. alpha is the level the value came from (None for a value given
    as such); proportion is discordant / points as the program computes it."""

    critical: float
    alpha: float | None
    discordant: int
    spurious: int
    masked: int
    undefined: int
    proportion: float


class SweepResult:
    """What sweep() found. Attributes:

    grid            the Grid swept
    points          the number of grid points
    thresholds      a Threshold per critical value of the run, in order:
                    3.8414 and 6.6345 (the report line's), then each value of
                    ``critical`` and ``alpha`` not already in the list
    report_line     the program's report line, "%lf, %lf\\n"
    breakdown       with breakdown=True, the program's --breakdown table (one
                    row per parameter, index and critical value; columns
                    parameter symbol index value value_min value_max critical
                    points discordant spurious masked undefined proportion
                    alpha) as a pandas DataFrame, or a numpy structured array
                    when pandas is not installed; None otherwise. alpha is the
                    level a critical value came from, NaN for one given as a
                    value (3.8414, 6.6345 and those of ``critical``)
    maps            with maps, the program's --maps table (one row per map, cell
                    and critical value; columns x_symbol x_index x_value
                    x_value_min x_value_max y_symbol y_index y_value
                    y_value_min y_value_max critical points discordant
                    spurious masked undefined proportion alpha: the table's,
                    and the least and the greatest number of each value, NaN
                    when none is one; with power=True the breakdown's power
                    columns after alpha), a DataFrame or a structured array as
                    the breakdown; None otherwise
    power           with power=True, the program's --power table (one row per
                    critical value; columns critical points defined
                    power_mixed power_averaged power_difference disagreement
                    max_difference min_difference null_defined false_positive
                    nominal), a DataFrame or a structured array as the
                    breakdown, whose rows then also have the columns defined
                    power_mixed power_averaged power_difference disagreement
                    null_defined false_positive; None otherwise
    record          the run record (the program's --record JSON) as a dict
    threads, kernel the worker threads the sweep ran on and its plane kernel
    elapsed_seconds the sweep's duration
    """

    def __init__(self, grid: Grid, raw: dict):
        self.grid = grid
        self.points = grid.points
        counts = _core.count_names()
        self.thresholds = tuple(
            Threshold(t["critical"], t["alpha"], *(t[name] for name in counts),
                      float(t["discordant"]) / float(grid.points))
            for t in raw["thresholds"])
        self.report_line = raw["report_line"]
        power = raw["power"] is not None
        self.breakdown = (None if raw["breakdown"] is None
                          else frame(raw["breakdown"],
                                     BREAKDOWN_COLUMNS + (POWER_ROW_COLUMNS if power else ())))
        self.power = None if not power else frame(raw["power"], POWER_COLUMNS)
        self.maps = (None if raw["maps"] is None
                     else frame(raw["maps"], MAPS_COLUMNS + (POWER_ROW_COLUMNS if power else ())))
        self.record = json.loads(raw["record"])
        self.threads = raw["threads"]
        self.kernel = raw["kernel"]
        self.elapsed_seconds = raw["elapsed_seconds"]

    def threshold(self, critical: float) -> Threshold:
        """The counts at the critical value ``critical`` (KeyError if the run
        had no such value)."""
        for t in self.thresholds:
            if t.critical == critical:
                return t
        raise KeyError(critical)

    @property
    def proportions(self) -> tuple[float, float]:
        """The discordant shares at 3.8414 and 6.6345, before the report
        line's rounding to six decimals."""
        return (self.thresholds[0].proportion, self.thresholds[1].proportion)

    def __repr__(self):
        return (f"<admixsweep.SweepResult {self.points} points, "
                f"{self.report_line.strip()!r} at 3.8414, 6.6345>")


def _as_grid(grid) -> Grid:
    if isinstance(grid, Grid):
        return grid
    if isinstance(grid, (str, bytes, os.PathLike)):
        return Grid.from_file(grid)
    return Grid(grid)


def sweep(grid, threads: int | None = None, critical=(), alpha=(), breakdown: bool = False,
          maps=(), progress=None, power: bool = False, report=None) -> SweepResult:
    """Sweeps ``grid`` as the program does and returns a SweepResult.

    grid       a Grid, a parameter file's path, or what Grid() takes
    threads    worker threads (1 to 4096); None: every CPU this process may use.
               The numbers do not depend on it.
    critical   extra critical values (finite, above 0), like --critical
    alpha      significance levels (0 < alpha < 1), like --alpha: the critical
               value is the upper-alpha point of chi-square with one degree of
               freedom. At most 6 values in all besides 3.8414 and 6.6345.
    breakdown  also count by parameter level (the program's --breakdown)
    maps       two-parameter maps, like --map: pairs of parameters, each
               "X:Y" or (X, Y) with the names a Grid mapping takes; or "all",
               every pair of parameters with more than one value, as --maps
               without --map gives them (if they stay within its limit)
    power      also the rejection probabilities of a study at every point (the
               program's --power): SweepResult.power, the breakdown's power
               columns and the record's power member
    progress   None, or a callable progress(done, total) called with the grid
               points evaluated so far and in all, about every quarter second
               from the calling thread (and once at the end with done = total);
               an exception it raises stops the sweep and propagates.
    report     None, or a path: also write the program's --report page there,
               one self-contained HTML file with the record's facts, the
               ranges, the report line, the counts at every critical value
               and, when asked for, the breakdown's and the maps' pictures
               and tables. Opened before the sweep (OSError at once for a
               place that cannot take it; ValueError when it is the grid's
               parameter file) and put in place whole after it.

    The sweep runs without the GIL. Ctrl-C (SIGINT) stops it within a fraction
    of a second and raises KeyboardInterrupt. Bad arguments raise ValueError
    (TypeError for values of the wrong type) with the program's messages.
    """
    grid = _as_grid(grid)
    every_pair = isinstance(maps, str) and maps == "all"
    pairs = [] if every_pair else map_texts(maps)
    threads = threads_text(threads)
    if progress is not None and not callable(progress):
        raise TypeError("progress: expected a callable progress(done, total) or None")
    if report is not None:
        if not isinstance(report, (str, os.PathLike)):
            raise TypeError("report: expected a path (str or os.PathLike) or None")
        report = os.fsdecode(os.fspath(report))
        if report == "":
            raise ValueError("report: expected a file name, not an empty path")
    command_line = list(getattr(sys, "orig_argv", None) or [sys.executable] + sys.argv)
    raw = _core.sweep(list(grid.ranges), grid.points, grid.path or "", grid._bytes, grid.sha256,
                      threads, reals(critical, "critical"), reals(alpha, "alpha"),
                      bool(breakdown), bool(power), pairs, every_pair, progress,
                      command_line, report or "")
    return SweepResult(grid, raw)
