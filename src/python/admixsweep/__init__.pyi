# Type stubs of the admixsweep package (the docstrings are in the package).
import os
import warnings
from collections.abc import Callable, Iterable, Mapping, Sequence
from typing import Any, Literal, NamedTuple, Union

import numpy as np

__version__: str
SYMBOLS: tuple[str, ...]

_Triple = tuple[float, float, int]
_Ranges = Union[Sequence[Sequence[float]], Mapping[str, Sequence[float]]]
_Path = Union[str, os.PathLike[str]]
_Reals = Union[float, Iterable[float]]

class ParameterWarning(UserWarning): ...

class ParameterError(ValueError):
    message: str
    path: str | None
    line: int | None
    def __init__(
        self, message: str, path: str | None = ..., line: int | None = ..., context: str = ...
    ) -> None: ...

class Grid:
    def __init__(self, ranges: _Ranges) -> None: ...
    @classmethod
    def from_file(cls, path: _Path) -> Grid: ...
    @property
    def ranges(self) -> tuple[_Triple, ...]: ...
    @property
    def points(self) -> int: ...
    @property
    def path(self) -> str | None: ...
    @property
    def sha256(self) -> str: ...
    def as_dict(self) -> dict[str, _Triple]: ...
    def text(self) -> str: ...
    def write(self, path: _Path) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Threshold(NamedTuple):
    critical: float
    alpha: float | None
    discordant: int
    spurious: int
    masked: int
    undefined: int
    proportion: float

class SweepResult:
    grid: Grid
    points: int
    thresholds: tuple[Threshold, ...]
    report_line: str
    # A pandas DataFrame when pandas is installed, else a numpy structured array.
    breakdown: Any | np.ndarray | None
    # With maps: as the breakdown; None otherwise.
    maps: Any | np.ndarray | None
    # With power=True: the power table, as the breakdown; None otherwise.
    power: Any | np.ndarray | None
    record: dict[str, Any]
    threads: int
    kernel: str
    elapsed_seconds: float
    def threshold(self, critical: float) -> Threshold: ...
    @property
    def proportions(self) -> tuple[float, float]: ...

def sweep(
    grid: Grid | _Path | _Ranges,
    threads: int | None = ...,
    critical: _Reals = ...,
    alpha: _Reals = ...,
    breakdown: bool = ...,
    maps: Sequence[str | tuple[str, str]] | Literal["all"] = ...,
    progress: Callable[[int, int], object] | None = ...,
    power: bool = ...,
    report: _Path | None = ...,
) -> SweepResult: ...
