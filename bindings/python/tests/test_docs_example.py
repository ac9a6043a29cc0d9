"""The example of docs/python.md runs, and prints what the page says it prints."""

from __future__ import annotations

import re
import subprocess
import sys

from conftest import HERE, child_environment

PAGE = HERE.parents[2] / "docs" / "python.md"


def blocks_after(text: str, heading: str) -> list:
    section = text[text.index(heading):]
    return re.findall(r"```(\w+)\n(.*?)```", section, flags=re.DOTALL)


def test_the_example_prints_its_documented_output(tmp_path):
    (language, program), (output_language, expected) = blocks_after(
        PAGE.read_text(encoding="utf-8"), "## Example")[:2]
    assert (language, output_language) == ("python", "text")
    script = tmp_path / "example.py"
    script.write_text(program, encoding="utf-8")
    child = subprocess.run([sys.executable, str(script)], env=child_environment(),
                           capture_output=True, text=True, encoding="utf-8", timeout=60,
                           cwd=tmp_path)
    assert child.returncode == 0, child.stderr
    assert child.stderr == ""
    assert child.stdout == expected
