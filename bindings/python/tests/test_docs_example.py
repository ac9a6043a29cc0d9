"""The example of docs/python.md runs, and prints what the page says it prints.

    PALETTE_SEARCH_LIB_DIR=build/lib /usr/bin/python3 bindings/python/tests/test_docs_example.py --update

rewrites the page's output block with what the example prints today."""

from __future__ import annotations

import pathlib
import re
import subprocess
import sys
from typing import List, Tuple

from conftest import HERE, child_environment

PAGE = HERE.parents[2] / "docs" / "python.md"
BLOCK = re.compile(r"```(\w+)\n(.*?)```", flags=re.DOTALL)


def blocks_after(text: str, heading: str) -> List[Tuple[str, str]]:
    section = text[text.index(heading):]
    return BLOCK.findall(section)


def run_example(program: str, folder: pathlib.Path) -> subprocess.CompletedProcess:
    script = folder / "example.py"
    script.write_text(program, encoding="utf-8")
    return subprocess.run([sys.executable, str(script)], env=child_environment(),
                          capture_output=True, text=True, encoding="utf-8", timeout=60,
                          cwd=folder)


def test_the_example_prints_its_documented_output(tmp_path):
    (language, program), (output_language, expected) = blocks_after(
        PAGE.read_text(encoding="utf-8"), "## Example")[:2]
    assert (language, output_language) == ("python", "text")
    child = run_example(program, tmp_path)
    assert child.returncode == 0, child.stderr
    assert child.stderr == ""
    assert child.stdout == expected, "run this file with --update to rewrite the page"


def update() -> None:
    import tempfile

    text = PAGE.read_text(encoding="utf-8")
    start = text.index("## Example")
    (_, program), (_, old) = blocks_after(text, "## Example")[:2]
    with tempfile.TemporaryDirectory() as folder:
        child = run_example(program, pathlib.Path(folder))
    if child.returncode != 0:
        sys.exit(child.stderr)
    old_block = "```text\n" + old + "```"
    at = text.index(old_block, start)
    text = text[:at] + "```text\n" + child.stdout + "```" + text[at + len(old_block):]
    PAGE.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    if sys.argv[1:] != ["--update"]:
        sys.exit(__doc__)
    update()
