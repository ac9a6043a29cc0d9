"""The package as a user installs it: the build installed into a prefix, the package
pip-installed from there into a fresh virtual environment, which then searches with the
prefix's libraries and nothing of the build tree."""

from __future__ import annotations

import os
import pathlib
import subprocess
import textwrap

import pytest

BUILD_DIR = os.environ.get("TYPS_BUILD_DIR")
LIBDIR = os.environ.get("TYPS_LIBDIR", "lib")
CMAKE = os.environ.get("TYPS_CMAKE", "cmake")

SCRIPT = textwrap.dedent("""\
    import palette_search
    print("lib", palette_search.default_lib_dir())
    with palette_search.Session() as session:
        hits = session.search("add", kind="function", max_hits=3)
        print("sync", [h.title for h in hits])
        search = session.search_async("", batch_size=1)
        batches = iter(search)
        next(batches)
        search.abort()
        print("async", search.wait())
    """)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=240, **kwargs)
    assert result.returncode == 0, (command, result.stdout, result.stderr)
    return result.stdout


@pytest.mark.skipif(BUILD_DIR is None, reason="needs TYPS_BUILD_DIR, the build to install")
def test_pip_install_from_the_installed_prefix(tmp_path: pathlib.Path):
    prefix = tmp_path / "prefix"
    run([CMAKE, "--install", BUILD_DIR, "--prefix", str(prefix)])
    package = prefix / "share" / "TYPaletteSearch" / "python"
    assert (package / "pyproject.toml").exists()

    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", str(venv)])
    env = {k: v for k, v in os.environ.items()
           if k not in ("PALETTE_SEARCH_LIB_DIR", "PYTHONPATH", "LD_LIBRARY_PATH")}
    # No package index here: pip builds the package with Debian's setuptools and wheel.
    run([str(venv / "bin" / "pip"), "install", "--no-index", "--find-links",
         "/usr/share/python-wheels", str(package)], env=env)

    out = run([str(venv / "bin" / "python"), "-c", SCRIPT], env=env, cwd=tmp_path)
    lines = out.splitlines()
    assert lines[0] == f"lib {prefix / LIBDIR}"
    assert lines[1].startswith("sync ['Add', 'Add', "), lines[1]  # the exact title first
    assert lines[2] == "async Outcome.STOPPED"
