# What the Python tests share: the built program and the files the C++ tests
# use. CTest sets ADMIXSWEEP_BIN (the program), ADMIXSWEEP_SOURCE (the source
# tree) and PYTHONPATH (the package assembled in the build tree); a run
# without them fails rather than skipping.
import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("ADMIXSWEEP_SOURCE", Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE / "examples" / "parameter.txt"
FIXTURES = SOURCE / "tests" / "e2e" / "fixtures"
GOOD = sorted((FIXTURES / "good").glob("*.txt"))


def program() -> str:
    path = os.environ.get("ADMIXSWEEP_BIN")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("ADMIXSWEEP_BIN must name the built admixsweep program")
    return path


def run_program(*args, cwd=None):
    """The program's exit status, standard output and standard error."""
    r = subprocess.run([program(), "--quiet", *map(str, args)], cwd=cwd, capture_output=True,
                       text=True)
    return r.returncode, r.stdout, r.stderr


@pytest.fixture
def program_bin():
    return program()
