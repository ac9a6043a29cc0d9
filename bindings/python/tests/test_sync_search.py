"""The synchronous search: hits, the query's keywords, non-ASCII text."""

from __future__ import annotations

import pathlib

import pytest

import palette_search
from palette_search import Kind, Query

CATALOG = """\
hide | Secret
control  | Push Button      | Controls/Boolean    | Boolean | press, click
control  | Knob             | Controls/Numeric    | Numeric | rotary, dial
function | Add              | Functions/Numeric   | Numeric | plus, sum
function | Add              | Functions/Favorites | Numeric
function | Build Array      | Functions/Array     | Array   | append
function | Öffnen & Lesen   | Funktionen/Datei    | Datei <Ein/Aus> | "öffnen"
function | 数组大小          | 函数/数组            | 数组
function | Flag 🚩 Set      | Functions/Emoji     | Emoji
function | Hidden Add       | Functions/Secret    | Secret
"""


@pytest.fixture
def small_catalog(tmp_path: pathlib.Path, default_catalog: None) -> pathlib.Path:
    path = tmp_path / "small.catalog"
    path.write_text(CATALOG, encoding="utf-8")
    palette_search.load_catalog(path)
    return path


def titles(hits: list) -> list:
    return [(h.title, h.location) for h in hits]


def test_search_returns_hits_best_first_with_every_attribute(session):
    hits = session.search("add", kind="function", max_hits=5)
    assert len(hits) == 5
    assert hits[0].title == "Add" and hits[0].score == 1.0
    assert [h.score for h in hits] == sorted((h.score for h in hits), reverse=True)
    first = hits[0]
    assert [name for name, _ in first.attributes] == [
        "Domain", "Location", "Category", "Title", "IsDuplicateName"]
    assert first.domain == "Palette" and first.category == "Numeric"
    assert first.is_duplicate_name is True


@pytest.mark.parametrize("keywords, expected", [
    ({"kind": Kind.CONTROL}, [("Knob", "Controls/Numeric")]),
    ({"kind": "function"}, []),
    ({"kind": "both"}, [("Knob", "Controls/Numeric")]),
    # Option A: keywords match too ("dial" is a keyword of Knob).
    ({"kind": "control", "option_a": True}, None),
])
def test_kind_and_option_a(session, small_catalog, keywords, expected):
    text = "dial" if keywords.get("option_a") else "knob"
    hits = session.search(text, **keywords)
    if expected is None:
        assert ("Knob", "Controls/Numeric") in titles(hits)
    else:
        assert titles(hits) == expected


def test_option_b_matches_whole_words_only(session, small_catalog):
    assert titles(session.search("bui arr")) == [("Build Array", "Functions/Array")]
    assert session.search("bui arr", option_b=True) == []
    assert titles(session.search("build array", option_b=True)) == [
        ("Build Array", "Functions/Array")]


def test_category_filter_and_duplicates(session, small_catalog):
    filtered = titles(session.search("add", kind="function"))
    assert ("Hidden Add", "Functions/Secret") not in filtered
    assert filtered.count(("Add", "Functions/Numeric")) == 1
    assert ("Add", "Functions/Favorites") in filtered
    unfiltered = titles(session.search("add", kind="function", filter_category=False))
    assert ("Hidden Add", "Functions/Secret") in unfiltered
    single = session.search("add", kind="function", duplicates=False)
    assert [h.title for h in single].count("Add") == 1
    assert next(h for h in single if h.title == "Add").is_duplicate_name


def test_max_hits_limits_the_list(session):
    assert len(session.search("", max_hits=7)) == 7
    assert len(session.search("a", max_hits=1)) == 1


@pytest.mark.parametrize("text, title, location, category", [
    ("öffnen", "Öffnen & Lesen", "Funktionen/Datei", "Datei <Ein/Aus>"),
    ("ÖFFNEN & lesen", "Öffnen & Lesen", "Funktionen/Datei", "Datei <Ein/Aus>"),
    ("大小", "数组大小", "函数/数组", "数组"),
    ("flag 🚩", "Flag 🚩 Set", "Functions/Emoji", "Emoji"),
])
def test_non_ascii_text_round_trips(session, small_catalog, text, title, location, category):
    hits = session.search(text)
    assert hits, text
    assert (hits[0].title, hits[0].location, hits[0].category) == (title, location, category)


@pytest.mark.parametrize("text", ["<", "&", "\"'", "]]>", "a\tb", "line\nbreak", "\r", "&amp;"])
def test_markup_in_the_text_is_searched_as_text(session, text):
    query = Query(text)
    assert query.text == text
    session.search(query)  # the library reads it: no error, whatever it finds


def test_a_query_object_and_its_xml(session):
    query = Query("build arr", kind=Kind.FUNCTION, option_a=True, duplicates=False,
                  filter_category=False)
    xml = query.to_xml()
    assert '<query optionA="true" optionB="false">' in xml
    assert '<attribute name="FilterCategory" value="false"/>' in xml
    assert '<attribute name="Duplicate" value="false"/>' in xml
    assert "<kind>Function</kind>" in xml
    assert session.search(query, max_hits=1)[0].title == "Build Array"
