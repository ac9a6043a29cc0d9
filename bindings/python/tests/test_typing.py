"""The package's type hints hold: mypy --strict over the package, and over the example of
docs/python.md as a user's program."""

from __future__ import annotations

import subprocess
import sys

from conftest import HERE, SOURCE
from test_docs_example import PAGE, blocks_after


def test_the_package_and_its_example_type_check(tmp_path):
    (_, program), _ = blocks_after(PAGE.read_text(encoding="utf-8"), "## Example")[:2]
    example = tmp_path / "example.py"
    example.write_text(program, encoding="utf-8")
    checked = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
         str(SOURCE / "palette_search"), str(example)],
        env={"MYPYPATH": str(SOURCE), "PATH": "/usr/bin:/bin"}, cwd=HERE,
        capture_output=True, text=True, timeout=240)
    assert checked.returncode == 0, checked.stdout + checked.stderr
