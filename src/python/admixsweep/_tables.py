"""The breakdown and the maps as frames, from the core's columns."""

from __future__ import annotations

from . import _core

# The columns of the frames, each with its numpy type ("U": text): the
# tables' (alpha NaN where a table's is empty), and for the maps the numbers
# of each value column, as the breakdown has them. The counts' names are the
# core's.
_COUNT_COLUMNS = ((("critical", "f8"), ("points", "i8"))
                  + tuple((name, "i8") for name in _core.count_names())
                  + (("proportion", "f8"), ("alpha", "f8")))
BREAKDOWN_COLUMNS = (
    ("parameter", "i4"), ("symbol", "U"), ("index", "i4"), ("value", "U"),
    ("value_min", "f8"), ("value_max", "f8")) + _COUNT_COLUMNS
# With power=True: the columns the breakdown gains, and the power table's.
POWER_ROW_COLUMNS = (
    ("defined", "i8"), ("power_mixed", "f8"), ("power_averaged", "f8"),
    ("power_difference", "f8"), ("disagreement", "f8"), ("null_defined", "i8"),
    ("false_positive", "f8"))
POWER_COLUMNS = (
    ("critical", "f8"), ("points", "i8"), ("defined", "i8"), ("power_mixed", "f8"),
    ("power_averaged", "f8"), ("power_difference", "f8"), ("disagreement", "f8"),
    ("max_difference", "f8"), ("min_difference", "f8"), ("null_defined", "i8"),
    ("false_positive", "f8"), ("nominal", "f8"))
MAPS_COLUMNS = (
    ("x_symbol", "U"), ("x_index", "i4"), ("x_value", "U"), ("x_value_min", "f8"),
    ("x_value_max", "f8"), ("y_symbol", "U"), ("y_index", "i4"), ("y_value", "U"),
    ("y_value_min", "f8"), ("y_value_max", "f8")) + _COUNT_COLUMNS


def frame(columns: dict, layout):
    """Columns as a pandas DataFrame when pandas imports, else a numpy
    structured array; proportion computed as the program does."""
    import numpy as np

    arrays = {name: np.asarray(columns[name], dtype=str if kind == "U" else kind)
              for name, kind in layout if name != "proportion"}
    # Each count converted to double, then divided: the program's proportion.
    if any(name == "proportion" for name, _ in layout):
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
