"""Bad arguments give clear Python exceptions, never a crash or a search of something else."""

from __future__ import annotations

import pytest

import palette_search
from palette_search import Query


@pytest.mark.parametrize("make, error, message", [
    (lambda: Query(b"add"), TypeError, "must be a str"),
    (lambda: Query(None), TypeError, "must be a str"),
    (lambda: Query("a", kind="widget"), ValueError, "unknown kind"),
    (lambda: Query("a", kind=2), TypeError, "kind must be"),
    (lambda: Query("a", option_a=1), TypeError, "option_a must be True or False"),
    (lambda: Query("a", duplicates="no"), TypeError, "duplicates must be True or False"),
    (lambda: Query("a\0b"), ValueError, r"U\+0000"),
    (lambda: Query("bell\x07"), ValueError, r"U\+0007"),
    (lambda: Query("\ud800"), ValueError, r"U\+D800"),
    (lambda: Query("\uffff"), ValueError, r"U\+FFFF"),
    (lambda: Query("x" * (1024 * 1024)), ValueError, "too long"),
])
def test_queries_refused(make, error, message):
    with pytest.raises(error, match=message):
        make()


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.search(42), TypeError, "must be a str or a Query"),
    (lambda s: s.search("a", max_hits=-1), ValueError, "max_hits must be between"),
    (lambda s: s.search("a", max_hits=2**32), ValueError, "max_hits must be between"),
    (lambda s: s.search("a", max_hits=1.5), TypeError, "max_hits must be an int"),
    (lambda s: s.search("a", colour="red"), TypeError, "colour"),
    (lambda s: s.search(Query("a"), kind="control"), TypeError, "not both"),
    (lambda s: s.search_async("a", batch_size=-3), ValueError, "batch_size"),
    (lambda s: s.search_async("a", on_batch="print"), TypeError, "on_batch must be callable"),
])
def test_search_arguments_refused(session, call, error, message):
    with pytest.raises(error, match=message):
        call(session)
    # The session is still usable afterwards.
    assert session.search("add", max_hits=1)


def test_closed_session_refuses_searches():
    session = palette_search.Session()
    session.close()
    session.close()  # a second close does nothing
    with pytest.raises(palette_search.SessionClosedError):
        session.search("add")
    with pytest.raises(palette_search.SessionClosedError):
        session.search_async("add")


def test_a_session_runs_one_search_at_a_time(session):
    held = session.search_async("", batch_size=1, on_batch=lambda hits: None)
    try:
        with pytest.raises(palette_search.SessionBusyError):
            session.search("add")
        with pytest.raises(palette_search.SessionBusyError):
            session.search_async("add")
    finally:
        held.abort()
        held.wait()
    assert session.search("add", max_hits=1)


def test_catalog_errors(tmp_path, default_catalog):
    before = palette_search.catalog_size()
    bad = tmp_path / "bad.catalog"
    bad.write_text("control | only two fields\n", encoding="utf-8")
    with pytest.raises(palette_search.CatalogError, match=r"bad\.catalog:1: "):
        palette_search.load_catalog(bad)
    with pytest.raises(palette_search.CatalogError, match="missing"):
        palette_search.load_catalog(tmp_path / "missing.catalog")
    with pytest.raises(ValueError, match="NUL"):
        palette_search.load_catalog("a\0b")
    with pytest.raises(TypeError):
        palette_search.load_catalog(3)
    assert palette_search.catalog_size() == before


def test_library_folder_errors(tmp_path):
    with pytest.raises(palette_search.LibraryError, match="already loaded"):
        palette_search.load(tmp_path)
    with pytest.raises(TypeError):
        palette_search.load(3)


@pytest.mark.parametrize("args, error, message", [
    ((None, "Build Array"), TypeError, "must be str"),
    (("b", b"Build Array"), TypeError, "must be str"),
    (("b\0", "Build Array"), ValueError, "NUL"),
    (("b", "Build \udc00Array"), ValueError, "lone surrogate"),
    (("b", "Build Array", 1), TypeError, "whole_words must be True or False"),
])
def test_match_positions_arguments_refused(args, error, message):
    with pytest.raises(error, match=message):
        palette_search.match_positions(*args)
