"""The reference host run-time's catalog (libtyrt.so's TYRT_* functions)."""

from __future__ import annotations

import ctypes
import os
from typing import List, Union

from . import _library
from .errors import CatalogError

_ERROR_SIZE = 1024


def load_catalog(path: Union[str, "os.PathLike[str]", bytes]) -> None:
    """Replaces the catalog in use with the catalog file at `path`. Raises CatalogError with
    the run-time's "<path>:<line>: <reason>" when it refuses the file; the old catalog then
    stays in use. Searches already running keep the catalog they started with."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be a path, not {type(path).__name__}")
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("path contains a NUL character")
    lib = _library.load()
    error = ctypes.create_string_buffer(_ERROR_SIZE)
    if lib.TYRT_LoadCatalog(encoded, error, _ERROR_SIZE) != 0:
        message = error.value.decode("utf-8", "replace") or f"cannot load {os.fsdecode(path)}"
        raise CatalogError(message)


def use_default_catalog() -> None:
    """Puts the run-time's built-in catalog back in use."""
    _library.load().TYRT_UseDefaultCatalog()


def catalog_size() -> int:
    """The number of entries of the catalog in use, hidden and duplicate ones included."""
    return int(_library.load().TYRT_CatalogSize())


def match_positions(text: str, title: str, whole_words: bool = False) -> List[int]:
    """The indices into `title` (of the Python str) of the characters that `text` matches, as
    the run-time ranks a search (`whole_words` is the query's option_b): what a palette
    highlights. Empty when the title does not match."""
    if not isinstance(text, str) or not isinstance(title, str):
        raise TypeError("text and title must be str")
    if not isinstance(whole_words, bool):
        raise TypeError(f"whole_words must be True or False, not {whole_words!r}")
    if "\0" in text or "\0" in title:
        raise ValueError("text and title cannot contain NUL characters")
    encoded_text = _utf16(text, "text")
    encoded_title = _utf16(title, "title")
    # The run-time counts UTF-16 code units; a character beyond the BMP takes two.
    unit_to_index: List[int] = []
    for index, c in enumerate(title):
        unit_to_index.extend([index] * (2 if ord(c) > 0xFFFF else 1))
    lib = _library.load()
    capacity = max(len(unit_to_index), 1)
    positions = (ctypes.c_uint32 * capacity)()
    count = lib.TYRT_MatchPositions(encoded_text, encoded_title, 1 if whole_words else 0,
                                    positions, capacity)
    if count < 0:
        raise ValueError("the run-time refused the arguments of TYRT_MatchPositions")
    found: List[int] = []
    for unit in positions[:min(count, capacity)]:
        if unit < len(unit_to_index) and (not found or found[-1] != unit_to_index[unit]):
            found.append(unit_to_index[unit])
    return found


def _utf16(text: str, name: str) -> bytes:
    try:
        return text.encode("utf-16-le") + b"\0\0"
    except UnicodeEncodeError:
        raise ValueError(f"{name} contains a lone surrogate, which is not text") from None
