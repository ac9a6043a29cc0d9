"""The asynchronous search: batches to a callable or through iteration, abort, the session."""

from __future__ import annotations

import threading

import pytest

import palette_search
from palette_search import Outcome


def test_batches_to_a_callable_hold_every_hit_of_the_synchronous_search(session):
    expected = session.search("arr")
    batches = []
    threads = set()

    def on_batch(hits):
        batches.append(hits)
        threads.add(threading.get_ident())

    search = session.search_async("arr", batch_size=4, on_batch=on_batch)
    assert search.wait() is Outcome.COMPLETE
    assert search.done and search.outcome is Outcome.COMPLETE
    assert [len(b) for b in batches[:-1]] == [4] * (len(batches) - 1)
    assert 1 <= len(batches[-1]) <= 4
    assert [h for b in batches for h in b] == expected
    assert search.hit_count == len(expected)
    assert threading.get_ident() not in threads  # delivered on the library's worker thread


@pytest.mark.parametrize("batch_size, max_hits, sizes", [
    (0, 0, None),          # every hit in the final delivery
    (5, 12, [5, 5, 2]),
    (3, 3, [3]),
])
def test_iterating_the_batches(session, batch_size, max_hits, sizes):
    total = len(session.search("a", max_hits=max_hits))
    search = session.search_async("a", batch_size=batch_size, max_hits=max_hits)
    got = [len(batch) for batch in search]
    assert got == (sizes if sizes is not None else [total])
    assert search.outcome is Outcome.COMPLETE
    assert list(search) == []  # an ended search iterates as empty


def test_abort_from_the_callback_stops_the_search(session):
    batches = []

    def on_batch(hits):
        batches.append(hits)
        search.abort()

    search = session.search_async("", batch_size=1, on_batch=on_batch)
    assert search.wait() is Outcome.STOPPED
    assert len(batches) == 1


def test_abort_from_another_thread_while_batches_come(session):
    first = threading.Event()
    release = threading.Event()

    def on_batch(hits):
        first.set()
        release.wait()

    search = session.search_async("", batch_size=1, on_batch=on_batch)
    assert first.wait(30)
    search.abort()
    release.set()
    assert search.wait() is Outcome.STOPPED
    assert search.hit_count < palette_search.catalog_size()
    # The session takes the next search once the final callback has come.
    assert session.search("add", max_hits=1)


def test_leaving_the_loop_early_aborts(session):
    search = session.search_async("", batch_size=1)
    for _ in search:
        break
    assert search.wait() is Outcome.STOPPED


def test_context_manager_aborts_and_waits(session):
    with session.search_async("", batch_size=1) as search:
        next(iter(search))
    assert search.done and search.outcome is Outcome.STOPPED


def test_an_exception_in_on_batch_aborts_and_is_raised_by_wait(session):
    def on_batch(hits):
        raise KeyError("from the callback")

    search = session.search_async("", batch_size=1, on_batch=on_batch)
    with pytest.raises(KeyError, match="from the callback"):
        search.wait()
    assert search.outcome is Outcome.STOPPED and search.hit_count == 1


def test_the_callback_cannot_wait_for_its_own_search(session):
    seen = []

    def on_batch(hits):
        try:
            search.wait()
        except RuntimeError as error:
            seen.append(str(error))

    search = session.search_async("add", batch_size=0, on_batch=on_batch)
    search.wait()
    assert seen and "never return" in seen[0]


def test_closing_the_session_aborts_and_waits(session):
    other = palette_search.Session()
    search = other.search_async("", batch_size=1, on_batch=lambda hits: None)
    other.close()
    assert search.done and search.outcome is not None
    with pytest.raises(palette_search.SessionClosedError):
        other.search("add")


def test_closing_from_inside_the_callback(session):
    other = palette_search.Session()
    closed = threading.Event()

    def on_batch(hits):
        other.close()  # must not wait for the search it is called from
        closed.set()

    search = other.search_async("", batch_size=1, on_batch=on_batch)
    assert search.wait() is Outcome.STOPPED
    assert closed.is_set() and other.closed


def test_searches_of_many_sessions_at_once():
    # More workers at once than the package tracks before it first prunes its list of them.
    sessions = [palette_search.Session() for _ in range(100)]
    try:
        searches = [s.search_async("a", batch_size=2) for s in sessions]
        counts = [sum(len(b) for b in search) for search in searches]
        assert len(set(counts)) == 1 and counts[0] > 0
    finally:
        for s in sessions:
            s.close()
