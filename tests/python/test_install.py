# The install rules: the package lands in a directory on the interpreter's
# path under the prefix, with its core, stubs and py.typed, and works there.
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import EXAMPLE


def test_installed_package_imports_from_the_site_directory(tmp_path):
    build = os.environ.get("ADMIXSWEEP_BUILD")
    if not build:
        pytest.fail("ADMIXSWEEP_BUILD must name the build tree")
    root = tmp_path / "root"
    subprocess.run(["cmake", "--install", build, "--component", "python", "--prefix",
                    "/usr/local"], env={**os.environ, "DESTDIR": str(root)}, check=True,
                   capture_output=True)
    installed = sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())
    package = Path(installed[0]).parent
    assert all(Path(p).parent == package for p in installed)
    names = [Path(p).name for p in installed]
    core = [n for n in names if n.startswith("_core.") and n.endswith(".so")]
    assert len(core) == 1
    assert sorted(set(names) - set(core)) == [
        "__init__.py", "__init__.pyi", "_arguments.py", "_errors.py", "_names.py", "_ranges.py",
        "_tables.py", "py.typed"]
    site = "/" + str(package.parent)
    assert site in sys.path, f"{site} is not on the interpreter's path"
    out = subprocess.run(
        [sys.executable, "-c", "import admixsweep; print(admixsweep.__file__); "
         f"print(admixsweep.sweep({str(EXAMPLE)!r}, threads=2).report_line, end='')"],
        env={**os.environ, "PYTHONPATH": str(root) + site}, cwd=tmp_path, check=True,
        capture_output=True, text=True).stdout
    assert out == f"{root}{site}/admixsweep/__init__.py\n0.094813, 0.075479\n"
