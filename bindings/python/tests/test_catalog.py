"""The reference run-time's catalog and match positions."""

from __future__ import annotations

import pytest

import palette_search
from conftest import write_catalog


def test_load_and_restore_the_catalog(tmp_path, session, default_catalog):
    built_in = palette_search.catalog_size()
    palette_search.load_catalog(write_catalog(tmp_path / "ten.catalog", 10))
    assert palette_search.catalog_size() == 10
    assert [h.title for h in session.search("entry 7")] == ["Entry 7"]
    palette_search.use_default_catalog()
    assert palette_search.catalog_size() == built_in


@pytest.mark.parametrize("text, title, whole_words, positions", [
    ("bldarr", "Build Array", False, [0, 3, 4, 6, 7, 8]),
    ("bldarr", "Build Array", True, []),
    ("", "Build Array", False, []),
    # Indices count Python characters: the flag is one character, two UTF-16 units.
    ("set", "🚩 Set", False, [2, 3, 4]),
    ("strasse", "Straße", False, [0, 1, 2, 3, 4, 5]),
])
def test_match_positions(text, title, whole_words, positions):
    assert palette_search.match_positions(text, title, whole_words) == positions
