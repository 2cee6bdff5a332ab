"""The program's messages about a grid as Python's: ParameterError for a
grid it refuses, ParameterWarning for a remark."""

from __future__ import annotations

import os
import sys
import warnings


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


# Both are the package's: its name in tracebacks, reprs and pickles.
ParameterWarning.__module__ = ParameterError.__module__ = "admixsweep"


def _caller_stacklevel() -> int:
    """The stacklevel of the first frame outside this package, for warnings."""
    here = os.path.dirname(os.path.abspath(__file__))
    frame = sys._getframe(1)
    level = 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame = frame.f_back
        level += 1
    return level


def issue_warnings(found, path: str | None) -> None:
    """Each (line, message) of ``found`` as a ParameterWarning: at the file's
    line for a grid read from ``path``, else at the caller's outside the
    package."""
    for line, message in found:
        if path is not None:
            warnings.warn_explicit(message, ParameterWarning, path, line)
        else:
            warnings.warn(message, ParameterWarning, stacklevel=_caller_stacklevel())
