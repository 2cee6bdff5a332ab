"""The parameters' names, from the compiled core: the one table the program
prints and reads them by."""

from __future__ import annotations

from . import _core

#: The sixteen parameters in file order, as the program prints them (the
#: tables' symbol columns, the record): ASCII, theta spelt out.
SYMBOLS: tuple[str, ...] = tuple(_core.parameter_symbols())


def parameter_index(name) -> int | None:
    """The 0-based parameter that ``name`` names (its symbol, the symbol
    without parentheses such as h1 or f01, or θ); None for anything else."""
    k = _core.parameter_by_name(name)
    return k - 1 if k else None


def map_name(name):
    """The program's symbol for a name a mapping takes (θ as theta); others
    unchanged, for the program's message."""
    k = parameter_index(name)
    return name if k is None else SYMBOLS[k]
