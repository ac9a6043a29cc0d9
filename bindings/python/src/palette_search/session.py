"""Sessions, the synchronous search, and the asynchronous search with its safe exit.

The library calls the asynchronous search's callback on a worker thread of its own. Three
rules keep that safe in Python:

- One callback object serves every search. It lives in the module and is never freed (a
  reference is leaked on purpose), so no worker can call into freed code.
- The callback knows a search only by the session's context number; each session runs one
  asynchronous search at a time, so that number names the search.
- At interpreter exit, before the interpreter is torn down, `_shutdown` refuses new searches,
  aborts every running one, waits for each one's final callback and for the synchronous
  searches that other threads are in, and then until no thread that called the callback runs
  Python any more (what is freed as a callback returns may run Python, after its end). The
  library's own teardown at process exit then finds no search to stop, and no worker calls into
  Python after the interpreter has gone.
"""

from __future__ import annotations

import atexit
import ctypes
import enum
import itertools
import sys
import threading
import time
from collections import deque
from typing import Callable, Deque, Dict, Iterator, List, Optional, Set, Union

from . import _library
from ._library import (SEARCH_COMPLETE, SEARCH_HITS_AVAILABLE, SEARCH_INVALID_ARGUMENT,
                       SEARCH_OUT_OF_MEMORY, SEARCH_STOPPED, SearchCallback)
from .errors import SearchError, SessionBusyError, SessionClosedError
from .hits import Hit, parse_hit_list
from .query import Query

BatchCallback = Callable[[List[Hit]], None]
QueryLike = Union[Query, str]

DEFAULT_BATCH_SIZE = 20
_QUEUED_BATCHES = 4
_MAX_COUNT = 0xFFFFFFFF


class Outcome(enum.Enum):
    """How an asynchronous search ended."""

    COMPLETE = "complete"  # every hit was delivered
    STOPPED = "stopped"  # aborted (or could not begin): the hits not yet delivered were dropped


# Guards _closing, _running and the sessions' search slots; taken before a session's lock.
_state_lock = threading.Lock()
_closing = False
_running: Dict[int, "AsyncSearch"] = {}
# Synchronous searches in progress, on threads that may outlive the interpreter (daemons).
_sync_searches = 0
_sync_searches_changed = threading.Condition(_state_lock)
_contexts = itertools.count(1)
_delivering = threading.local()


# The threads that have called the callback (pruned as it grows): at exit, the interpreter waits
# until none of them runs Python. That covers a worker's Python after its final callback has
# signalled the end, also what runs as the callback's locals are released (a Session's __del__,
# say), which no frame of the callback shows any more.
_callback_threads: Set[int] = set()
_prune_callback_threads_at = 64


def _on_library_callback(context: Optional[int], code: int, xml: Optional[bytes]) -> None:
    # Runs on the library's worker thread. Nothing may escape into ctypes.
    try:
        _callback_threads.add(threading.get_ident())
        if len(_callback_threads) > _prune_callback_threads_at:
            _prune_callback_threads()
        search = _running.get(context) if context is not None else None
        if search is not None:
            search._deliver(code, xml)
    except BaseException:  # noqa: BLE001 - a worker thread has nowhere to report it
        pass


_CALLBACK = SearchCallback(_on_library_callback)
# A worker may call the callback until its final callback; the object is never freed, so that no
# call, however late, can jump into freed memory.
ctypes.pythonapi.Py_IncRef(ctypes.py_object(_CALLBACK))


def _count(name: str, value: object) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not 0 <= value <= _MAX_COUNT:
        raise ValueError(f"{name} must be between 0 and {_MAX_COUNT}, not {value}")
    return value


def _make_query(query: object, keywords: Dict[str, object]) -> Query:
    if isinstance(query, Query):
        if keywords:
            raise TypeError("give either a Query or a text with keyword arguments, not both: "
                            f"unexpected {', '.join(sorted(keywords))}")
        return query
    if isinstance(query, str):
        return Query(query, **keywords)  # type: ignore[arg-type]
    raise TypeError(f"the query must be a str or a Query, not {type(query).__name__}")


def _search_error(function: str, code: int) -> SearchError:
    if code == SEARCH_OUT_OF_MEMORY:
        return SearchError(f"{function}: the library ran out of memory or could not start the "
                           "search", code)
    if code == SEARCH_INVALID_ARGUMENT:
        return SearchError(f"{function}: the library refused an argument", code)
    return SearchError(f"{function}: the host run-time refused the query (result {code})", code)


class Session:
    """A session around one host search. Use it as a context manager, or call close().

    A session runs one search at a time; use one session per search that runs at the same time
    as others. Every method may be called from any thread."""

    def __init__(self, lib_dir: Optional[str] = None) -> None:
        self._lib = _library.load(lib_dir)
        self._context = next(_contexts)
        self._lock = threading.Lock()
        self._search: Optional[AsyncSearch] = None
        self._sync_running = False
        self._closed = False
        handle = self._lib.InitSearch(self._context)
        if not handle:
            raise MemoryError("InitSearch could not allocate a session")
        self._handle: int = handle

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._closed

    def search(self, query: QueryLike, *, max_hits: int = 0, **query_keywords: object) -> List[Hit]:
        """Searches on the calling thread and returns the hits, best first.

        `query` is a Query, or the text with Query's keywords (kind, option_a, option_b,
        filter_category, duplicates). `max_hits` 0 means no limit."""
        q = _make_query(query, query_keywords)
        limit = _count("max_hits", max_hits)
        xml = q.to_xml_bytes()
        global _sync_searches
        with _state_lock:
            if _closing:
                raise SearchError("the interpreter is exiting: no search starts")
            with self._lock:
                self._check_idle()
                self._sync_running = True
            _sync_searches += 1
        try:
            result = ctypes.c_void_p(None)
            code = self._lib.SyncSearch(self._handle, xml, ctypes.byref(result), limit)
            if code != 0:
                raise _search_error("SyncSearch", code)
            if not result.value:
                raise SearchError("SyncSearch returned no hit list for the query", 0)
            try:
                text = ctypes.string_at(result.value)
            finally:
                self._lib.KRSearch_Release(result.value)
            return parse_hit_list(text)
        finally:
            with _state_lock:
                with self._lock:
                    self._sync_running = False
                _sync_searches -= 1
                _sync_searches_changed.notify_all()

    def search_async(self, query: QueryLike, *, max_hits: int = 0,
                     batch_size: int = DEFAULT_BATCH_SIZE,
                     on_batch: Optional[BatchCallback] = None,
                     **query_keywords: object) -> "AsyncSearch":
        """Starts a search on a worker thread of the library and returns at once.

        The hits come in batches of `batch_size` (0: all at the end): to `on_batch`, called on
        the worker thread with a list of Hit, or, without `on_batch`, through iterating the
        returned AsyncSearch. `max_hits` 0 means no limit."""
        q = _make_query(query, query_keywords)
        limit = _count("max_hits", max_hits)
        batch = _count("batch_size", batch_size)
        if on_batch is not None and not callable(on_batch):
            raise TypeError(f"on_batch must be callable, not {type(on_batch).__name__}")
        xml = q.to_xml_bytes()
        search = AsyncSearch(self, q, on_batch)
        with _state_lock:
            if _closing:
                raise SearchError("the interpreter is exiting: no search starts")
            with self._lock:
                self._check_idle()
                self._search = search
            _running[self._context] = search
        # Callbacks, the final one included, may come before AsyncSearch returns.
        code = self._lib.AsyncSearch(self._handle, xml, _CALLBACK, limit, batch)
        if code != 0:
            # No worker started, so no callback comes.
            search._end(None)
            raise _search_error("AsyncSearch", code)
        # The exit handler's abort may have come before AsyncSearch cleared the session's flag.
        if _closing:
            search.abort()
        return search

    def abort(self) -> None:
        """Aborts the session's running asynchronous search, if there is one; returns at once.
        See AsyncSearch.abort."""
        search = self._search
        if search is not None:
            search.abort()

    def close(self) -> None:
        """Aborts the running asynchronous search, waits for its end (not from inside its own
        callback) and closes the session. A second close does nothing."""
        with self._lock:
            if self._closed:
                return
            if self._sync_running:
                raise SessionBusyError("a synchronous search is running on this session; close "
                                       "it once search() has returned")
            self._closed = True
            search = self._search
        if search is not None:
            search._release_worker()
            self._lib.AbortAsyncSearch(self._handle)
            if getattr(_delivering, "search", None) is not search:
                search._wait_ended()
        # From inside the search's own callback the library finishes the session once the
        # worker lets go of it.
        self._lib.FinishSearch(self._handle)

    def __del__(self) -> None:
        try:
            if not self._closed and self._search is None:
                self.close()
        except Exception:  # noqa: BLE001 - nothing to report to during collection
            pass

    def _check_idle(self) -> None:
        # With self._lock held.
        if self._closed:
            raise SessionClosedError("the session is closed")
        if self._sync_running:
            raise SessionBusyError("a synchronous search is running on this session")
        if self._search is not None:
            raise SessionBusyError("an asynchronous search is running on this session; abort() "
                                   "and wait() for it, or use another session")


class AsyncSearch:
    """A running or ended asynchronous search.

    Iterate it for the batches (lists of Hit) when it was started without `on_batch`; the
    iteration ends with the search. As a context manager it is aborted and waited for on exit."""

    def __init__(self, session: Session, query: Query,
                 on_batch: Optional[BatchCallback]) -> None:
        self.session = session
        self.query = query
        self._on_batch = on_batch
        # Batches not yet taken by the iteration. A worker waits while _QUEUED_BATCHES are
        # queued, so that the search runs no further ahead of its reader than that.
        self._batches: Optional[Deque[List[Hit]]] = None if on_batch is not None else deque()
        self._queue_changed = threading.Condition()
        self._stop_requested = False
        self._ended = threading.Event()
        self._outcome: Optional[Outcome] = None
        self._error: Optional[BaseException] = None
        self._hit_count = 0

    def __enter__(self) -> "AsyncSearch":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.abort()
        self._wait_ended()

    @property
    def done(self) -> bool:
        """True once the final callback has come."""
        return self._ended.is_set()

    @property
    def outcome(self) -> Optional[Outcome]:
        """COMPLETE or STOPPED once done; None before."""
        return self._outcome

    @property
    def hit_count(self) -> int:
        """The hits delivered so far."""
        return self._hit_count

    def abort(self) -> None:
        """Asks the search to stop; returns at once. The search then ends with STOPPED, unless
        its last entry was already fetched. May be called from any thread, the callback too."""
        self._release_worker()
        session = self.session
        with session._lock:
            if session._search is self and not session._closed:
                session._lib.AbortAsyncSearch(session._handle)

    def _release_worker(self) -> None:
        # A worker waiting for room in the queue drops its batch and returns to the library.
        with self._queue_changed:
            self._stop_requested = True
            self._queue_changed.notify_all()

    def wait(self, timeout: Optional[float] = None) -> Optional[Outcome]:
        """Waits for the end and returns the outcome; None when `timeout` (seconds) passes first.
        Raises again, once the search has ended, what `on_batch` raised (which aborted it)."""
        if getattr(_delivering, "search", None) is self:
            raise RuntimeError("wait() inside the search's own callback would never return")
        if not self._ended.wait(timeout):
            return None
        if self._error is not None:
            raise self._error
        return self._outcome

    def __iter__(self) -> Iterator[List[Hit]]:
        batches = self._batches
        if batches is None:
            raise TypeError("this search delivers its batches to on_batch; it cannot be iterated")
        if getattr(_delivering, "search", None) is self:
            raise RuntimeError("iterating a search inside its own callback would never end")
        return self._iterate(batches)

    def _iterate(self, batches: Deque[List[Hit]]) -> Iterator[List[Hit]]:
        finished = False
        try:
            while True:
                with self._queue_changed:
                    while not batches and not self._ended.is_set():
                        self._queue_changed.wait()
                    if not batches:
                        finished = True
                        return
                    batch = batches.popleft()
                    self._queue_changed.notify_all()
                yield batch
        finally:
            # A loop left early needs no more hits.
            if not finished:
                self.abort()

    def _deliver(self, code: int, xml: Optional[bytes]) -> None:
        # On the worker thread.
        if code == SEARCH_HITS_AVAILABLE:
            if xml is None:
                return
            hits = parse_hit_list(xml)
            if not hits:
                return
            self._hit_count += len(hits)
            if _closing or self._error is not None:
                return
            if self._on_batch is None:
                self._queue(hits)
                return
            _delivering.search = self
            try:
                self._on_batch(hits)
            except BaseException as error:  # noqa: BLE001 - raised again by wait()
                self._error = error
                self.abort()
            finally:
                _delivering.search = None
        elif code in (SEARCH_COMPLETE, SEARCH_STOPPED):
            self._end(Outcome.COMPLETE if code == SEARCH_COMPLETE else Outcome.STOPPED)

    def _queue(self, hits: List[Hit]) -> None:
        batches = self._batches
        assert batches is not None
        with self._queue_changed:
            while (len(batches) >= _QUEUED_BATCHES and not self._stop_requested
                   and not _closing):
                self._queue_changed.wait()
            if not self._stop_requested and not _closing:
                batches.append(hits)
                self._queue_changed.notify_all()

    def _end(self, outcome: Optional[Outcome]) -> None:
        session = self.session
        with _state_lock:
            if _running.get(session._context) is self:
                del _running[session._context]
            with session._lock:
                if session._search is self:
                    session._search = None
        with self._queue_changed:
            self._outcome = outcome
            self._ended.set()
            self._queue_changed.notify_all()

    def _wait_ended(self) -> None:
        # Also where an interrupt must not leave a worker running behind the caller's back.
        while True:
            try:
                self._ended.wait()
                return
            except KeyboardInterrupt:
                continue


def _prune_callback_threads() -> None:
    # A thread that runs no Python now takes the interpreter's lock again only to enter the
    # callback, which adds it again. Pruning waits for the set to double, so that many workers at
    # once cost a scan per doubling, not one per call.
    global _prune_callback_threads_at
    in_python = sys._current_frames().keys()
    current = threading.get_ident()
    for ident in list(_callback_threads):
        if ident != current and ident not in in_python:
            _callback_threads.discard(ident)
    _prune_callback_threads_at = max(64, 2 * len(_callback_threads))


def _worker_in_python() -> bool:
    in_python = sys._current_frames().keys()
    # A thread that the threading module started is not a worker, even where it took the
    # identity of a worker that has ended; a worker on which threading.current_thread() was
    # called is known to it only as a dummy.
    own = {t.ident for t in threading.enumerate() if not isinstance(t, threading._DummyThread)}
    return any(ident in in_python and ident not in own for ident in list(_callback_threads))


def _shutdown() -> None:
    global _closing
    with _state_lock:
        _closing = True
        running = list(_running.values())
    for search in running:
        search.abort()
    for search in running:
        search._wait_ended()
    while True:
        try:
            with _sync_searches_changed:
                _sync_searches_changed.wait_for(lambda: _sync_searches == 0)
            break
        except KeyboardInterrupt:
            continue
    # A worker that has signalled the end still runs some Python before it leaves the callback;
    # the interpreter must not be torn down under it.
    while True:
        try:
            if not _worker_in_python():
                return
            time.sleep(0.001)
        except KeyboardInterrupt:
            continue


atexit.register(_shutdown)
