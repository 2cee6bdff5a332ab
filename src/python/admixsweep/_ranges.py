"""Sixteen (low, high, count) ranges from the Python values a Grid takes."""

from __future__ import annotations

import numbers
import operator
from collections.abc import Mapping

from ._errors import ParameterError
from ._names import SYMBOLS, parameter_index

_INT32 = (-(2**31), 2**31 - 1)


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


def ranges_of(ranges) -> list[tuple[float, float, int]]:
    """Sixteen triples from a sequence of them or a mapping of symbol to triple."""
    if isinstance(ranges, Mapping):
        given: dict[int, tuple] = {}
        for name, value in ranges.items():
            k = parameter_index(name)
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
