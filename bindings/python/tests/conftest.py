"""Fixtures of the package's tests. The libraries come from $PALETTE_SEARCH_LIB_DIR (CTest sets
it to the build's lib folder); run by hand, from ../../../build/lib."""

from __future__ import annotations

import os
import pathlib
import sys
from typing import Iterator

import pytest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent / "src"
if str(SOURCE) not in sys.path:
    sys.path.insert(0, str(SOURCE))
# Absolute, since the child processes of some tests run in other folders.
os.environ["PALETTE_SEARCH_LIB_DIR"] = os.path.abspath(
    os.environ.get("PALETTE_SEARCH_LIB_DIR", str(HERE.parents[2] / "build" / "lib")))

import palette_search  # noqa: E402


@pytest.fixture
def session() -> Iterator[palette_search.Session]:
    with palette_search.Session() as s:
        yield s


def write_catalog(path: pathlib.Path, entries: int) -> pathlib.Path:
    """A catalog of `entries` functions, all titled "Entry N", in one location."""
    with open(path, "w", encoding="utf-8") as out:
        for n in range(entries):
            out.write(f"function | Entry {n} | Functions/Generated | Generated\n")
    return path


@pytest.fixture(scope="session")
def large_catalog(tmp_path_factory: pytest.TempPathFactory) -> pathlib.Path:
    # Large enough that a search of every entry is still running when a child process exits.
    return write_catalog(tmp_path_factory.mktemp("catalog") / "large.catalog", 200_000)


@pytest.fixture
def default_catalog() -> Iterator[None]:
    """Puts the built-in catalog back after a test that loads another."""
    yield
    palette_search.use_default_catalog()


def child_environment() -> dict:
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(SOURCE)] + ([env["PYTHONPATH"]] if env.get("PYTHONPATH") else []))
    return env
