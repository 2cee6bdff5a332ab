"""sweep()'s arguments as the texts the program's options take."""

from __future__ import annotations

import numbers
import operator

from ._names import map_name


def threads_text(threads) -> str:
    """The --threads text of ``threads``; "" for None (every CPU)."""
    if threads is None:
        return ""
    if isinstance(threads, bool):
        raise TypeError("threads: expected an integer or None, not bool")
    try:
        return str(operator.index(threads))
    except TypeError:
        raise TypeError(f"threads: expected an integer or None, not "
                        f"{type(threads).__name__}") from None


def reals(values, name: str) -> list[str]:
    """Texts the program's option reader takes back as exactly these doubles."""
    if isinstance(values, numbers.Real):
        values = [values]
    texts = []
    for v in values:
        if isinstance(v, (bool, str, bytes)) or not isinstance(v, numbers.Real):
            raise TypeError(f"{name}: expected real numbers, got {v!r}")
        texts.append(repr(float(v)))
    return texts


def map_texts(maps) -> list[str]:
    """The pairs of ``maps`` as the program's "X:Y" texts."""
    if isinstance(maps, (str, bytes)):
        raise ValueError(f"maps: expected pairs of parameters or 'all', not {maps!r}")
    texts = []
    for pair in maps:
        if isinstance(pair, str):
            parts = pair.split(":")
            texts.append(":".join(map(map_name, parts)) if len(parts) == 2 else pair)
        else:
            x, y = pair
            texts.append(f"{map_name(x)}:{map_name(y)}")
    return texts
