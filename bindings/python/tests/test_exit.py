"""The interpreter ends while searches run: every one is stopped and waited for, and no worker
calls into Python after the interpreter has gone. Each case runs in many fresh processes."""

from __future__ import annotations

import subprocess
import sys

import pytest

from conftest import HERE, child_environment

RUNS = 20


@pytest.mark.parametrize("mode", ["in-library", "in-callback", "iterating", "starting",
                                  "sync-daemon", "unreferenced"])
def test_exit_while_a_search_runs(mode, large_catalog):
    catalog = [] if mode == "in-callback" else [str(large_catalog)]
    for run in range(RUNS):
        child = subprocess.run([sys.executable, str(HERE / "exit_child.py"), mode] + catalog,
                               env=child_environment(), capture_output=True, text=True,
                               timeout=60)
        assert child.returncode == 0, (run, child.returncode, child.stderr)
        assert child.stderr == "", (run, child.stderr)
        if mode == "unreferenced":
            # The worker's Python ran to its end: the interpreter waited for it.
            assert "freed" in child.stdout.splitlines(), (run, child.stdout)
            continue
        # Each search was running when the interpreter began to exit, and was stopped.
        assert child.stdout.splitlines()[-1].endswith("Outcome.STOPPED"), (run, child.stdout)


def test_libraries_not_found_is_a_clear_error(tmp_path):
    env = child_environment()
    env["PALETTE_SEARCH_LIB_DIR"] = str(tmp_path)
    child = subprocess.run([sys.executable, "-c", "import palette_search; palette_search.Session()"],
                           env=env, capture_output=True, text=True, timeout=60)
    assert child.returncode == 1
    assert "palette_search.errors.LibraryError: cannot load libtyrt.so" in child.stderr
    assert "PALETTE_SEARCH_LIB_DIR" in child.stderr
