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
import numbers
import operator
import os
import sys
import warnings
from collections.abc import Mapping
from typing import NamedTuple

from . import _core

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

#: The sixteen parameters in file order, as the program prints them (the
#: tables' symbol columns, the record): ASCII, theta spelt out.
SYMBOLS = (
    "t", "g", "theta", "N", "p1", "q1", "p2", "q2",
    "f0(1)", "f1(1)", "f2(1)", "f0(2)", "f1(2)", "f2(2)", "h(1)", "h(2)",
)

# Every name a mapping or a map may use for parameter k (0-based): the
# printed symbol, the forms without parentheses (h1, f01, ...) and θ.
_NAMES: dict[str, int] = {"θ": 2}
for _k, _s in enumerate(SYMBOLS):
    for _name in (_s, _s.replace("(", "").replace(")", "")):
        _NAMES[_name] = _k
del _k, _s, _name

_INT32 = (-(2**31), 2**31 - 1)


class ParameterWarning(UserWarning):
    """A remark about a grid that does not stop the sweep: a value outside its
    parameter's domain (used as given), or text directly after a count that
    the reading ignores. The program prints these as warnings too."""


class ParameterError(ValueError):
    """A grid that cannot be swept, with the program's message.

    ``path`` is the parameter file (None for a grid given as values), ``line``
    the 1-based line the fault was found on (None when no line applies) and
    ``message`` the message alone; str() gives ``path:line: message`` as the
    program prints it, with the offending line and a caret under it where the
    program shows them."""

    def __init__(self, message: str, path: str | None = None, line: int | None = None,
                 context: str = ""):
        self.message = message
        self.path = path
        self.line = line
        where = ""
        if path is not None:
            where = f"{path}:{line}: " if line else f"{path}: "
        super().__init__(where + message + ("\n" + context.rstrip("\n") if context else ""))


def _caller_stacklevel() -> int:
    """The stacklevel of the first frame outside this package, for warnings."""
    here = os.path.dirname(os.path.abspath(__file__))
    frame = sys._getframe(1)
    level = 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame = frame.f_back
        level += 1
    return level


def _real(value, k: int, which: str) -> float:
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, numbers.Real):
        raise TypeError(f"parameter {k + 1} ({SYMBOLS[k]}): the {which} value must be "
                        f"a real number, not {type(value).__name__}")
    return float(value)


def _count(value, k: int) -> int:
    if isinstance(value, bool):
        raise TypeError(f"parameter {k + 1} ({SYMBOLS[k]}): the count must be an "
                        "integer, not bool")
    try:
        count = operator.index(value)
    except TypeError:
        raise TypeError(f"parameter {k + 1} ({SYMBOLS[k]}): the count must be an "
                        f"integer, not {type(value).__name__}") from None
    if not _INT32[0] <= count <= _INT32[1]:
        raise ParameterError(f"parameter {k + 1} ({SYMBOLS[k]}): count {count} does "
                             "not fit a 32-bit integer")
    return count


def _triple(value, k: int) -> tuple[float, float, int]:
    try:
        low, high, count = value
    except (TypeError, ValueError):
        raise TypeError(f"parameter {k + 1} ({SYMBOLS[k]}): expected a (low, high, "
                        f"count) triple, got {value!r}") from None
    return (_real(low, k, "low"), _real(high, k, "high"), _count(count, k))


def _ranges_of(ranges) -> list[tuple[float, float, int]]:
    """Sixteen triples from a sequence of them or a mapping of symbol to triple."""
    if isinstance(ranges, Mapping):
        given: dict[int, tuple] = {}
        for name, value in ranges.items():
            k = _NAMES.get(name) if isinstance(name, str) else None
            if k is None:
                raise ParameterError(f"unknown parameter {name!r} (the parameters are "
                                     + ", ".join(SYMBOLS) + ")")
            if k in given:
                raise ParameterError(f"parameter {k + 1} ({SYMBOLS[k]}) is given twice")
            given[k] = value
        missing = [SYMBOLS[k] for k in range(16) if k not in given]
        if missing:
            raise ParameterError("missing parameter" + ("s " if len(missing) > 1 else " ")
                                 + ", ".join(missing))
        return [_triple(given[k], k) for k in range(16)]
    if isinstance(ranges, (str, bytes)):
        raise TypeError("a grid from values takes 16 (low, high, count) triples or a mapping; "
                        "for a parameter file use Grid.from_file")
    items = list(ranges)
    if len(items) != 16:
        raise ParameterError(f"a grid has 16 ranges, not {len(items)}")
    return [_triple(item, k) for k, item in enumerate(items)]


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
        triples = _ranges_of(ranges)
        checked = _core.check_values(triples)
        _issue_warnings(checked["warnings"], None)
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
        _issue_warnings(read["warnings"], name)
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


def _issue_warnings(found, path: str | None) -> None:
    for line, message in found:
        if path is not None:
            warnings.warn_explicit(message, ParameterWarning, path, line)
        else:
            warnings.warn(message, ParameterWarning, stacklevel=_caller_stacklevel())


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


# The columns of the frames, each with its numpy type ("U": text): the
# tables' (alpha NaN where a table's is empty), and for the maps the numbers
# of each value column, as the breakdown has them.
_COUNT_COLUMNS = (
    ("critical", "f8"), ("points", "i8"), ("discordant", "i8"), ("spurious", "i8"),
    ("masked", "i8"), ("undefined", "i8"), ("proportion", "f8"), ("alpha", "f8"))
_BREAKDOWN_COLUMNS = (
    ("parameter", "i4"), ("symbol", "U"), ("index", "i4"), ("value", "U"),
    ("value_min", "f8"), ("value_max", "f8")) + _COUNT_COLUMNS
_MAPS_COLUMNS = (
    ("x_symbol", "U"), ("x_index", "i4"), ("x_value", "U"), ("x_value_min", "f8"),
    ("x_value_max", "f8"), ("y_symbol", "U"), ("y_index", "i4"), ("y_value", "U"),
    ("y_value_min", "f8"), ("y_value_max", "f8")) + _COUNT_COLUMNS


def _table(columns: dict, layout):
    """Columns as a pandas DataFrame when pandas imports, else a numpy
    structured array; proportion computed as the program does."""
    import numpy as np

    arrays = {name: np.asarray(columns[name], dtype=str if kind == "U" else kind)
              for name, kind in layout if name != "proportion"}
    # Each count converted to double, then divided: the program's proportion.
    arrays["proportion"] = (arrays["discordant"].astype(np.float64)
                            / arrays["points"].astype(np.float64))
    try:
        import pandas as pd
    except ImportError:
        table = np.empty(len(arrays["points"]), dtype=[(name, arrays[name].dtype)
                                                       for name, _ in layout])
        for name, _ in layout:
            table[name] = arrays[name]
        return table
    return pd.DataFrame({name: arrays[name] for name, _ in layout})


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
                    when none is one), a DataFrame or a structured array as
                    the breakdown; None otherwise
    record          the run record (the program's --record JSON) as a dict
    threads, kernel the worker threads the sweep ran on and its plane kernel
    elapsed_seconds the sweep's duration
    """

    def __init__(self, grid: Grid, raw: dict):
        self.grid = grid
        self.points = grid.points
        self.thresholds = tuple(
            Threshold(t["critical"], t["alpha"], t["discordant"], t["spurious"], t["masked"],
                      t["undefined"], float(t["discordant"]) / float(grid.points))
            for t in raw["thresholds"])
        self.report_line = raw["report_line"]
        self.breakdown = (None if raw["breakdown"] is None
                          else _table(raw["breakdown"], _BREAKDOWN_COLUMNS))
        self.maps = None if raw["maps"] is None else _table(raw["maps"], _MAPS_COLUMNS)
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


def _reals(values, name: str) -> list[str]:
    """Texts the program's option reader takes back as exactly these doubles."""
    if isinstance(values, numbers.Real):
        values = [values]
    texts = []
    for v in values:
        if isinstance(v, (bool, str, bytes)) or not isinstance(v, numbers.Real):
            raise TypeError(f"{name}: expected real numbers, got {v!r}")
        texts.append(repr(float(v)))
    return texts


def _map_name(name):
    """The program's symbol for a name a mapping takes (θ as theta); others
    unchanged, for the program's message."""
    k = _NAMES.get(name) if isinstance(name, str) else None
    return name if k is None else SYMBOLS[k]


def _map_texts(maps) -> list[str]:
    """The pairs of ``maps`` as the program's "X:Y" texts."""
    if isinstance(maps, (str, bytes)):
        raise ValueError(f"maps: expected pairs of parameters or 'all', not {maps!r}")
    texts = []
    for pair in maps:
        if isinstance(pair, str):
            parts = pair.split(":")
            texts.append(":".join(map(_map_name, parts)) if len(parts) == 2 else pair)
        else:
            x, y = pair
            texts.append(f"{_map_name(x)}:{_map_name(y)}")
    return texts


def sweep(grid, threads: int | None = None, critical=(), alpha=(), breakdown: bool = False,
          maps=(), progress=None) -> SweepResult:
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
    progress   None, or a callable progress(done, total) called with the grid
               points evaluated so far and in all, about every quarter second
               from the calling thread (and once at the end with done = total);
               an exception it raises stops the sweep and propagates.

    The sweep runs without the GIL. Ctrl-C (SIGINT) stops it within a fraction
    of a second and raises KeyboardInterrupt. Bad arguments raise ValueError
    (TypeError for values of the wrong type) with the program's messages.
    """
    grid = _as_grid(grid)
    every_pair = isinstance(maps, str) and maps == "all"
    map_texts = [] if every_pair else _map_texts(maps)
    if threads is None:
        threads_text = ""
    elif isinstance(threads, bool):
        raise TypeError("threads: expected an integer or None, not bool")
    else:
        try:
            threads_text = str(operator.index(threads))
        except TypeError:
            raise TypeError(f"threads: expected an integer or None, not "
                            f"{type(threads).__name__}") from None
    if progress is not None and not callable(progress):
        raise TypeError("progress: expected a callable progress(done, total) or None")
    command_line = list(getattr(sys, "orig_argv", None) or [sys.executable] + sys.argv)
    raw = _core.sweep(list(grid.ranges), grid.points, grid.path or "", grid._bytes, grid.sha256,
                      threads_text, _reals(critical, "critical"), _reals(alpha, "alpha"),
                      bool(breakdown), map_texts, every_pair, progress, command_line)
    return SweepResult(grid, raw)
