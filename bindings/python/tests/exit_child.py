"""A process that ends while its searches run: run by test_exit.py.

    exit_child.py MODE [CATALOG]

The first atexit handler registered runs last, after the package's own: it prints the outcome of
each search, so the test sees that the searches were still running at exit and were stopped."""

from __future__ import annotations

import atexit
import sys
import threading
import time

searches = []


def report() -> None:
    print("outcomes", " ".join(str(s.outcome) for s in searches), flush=True)


atexit.register(report)

import palette_search  # noqa: E402

mode = sys.argv[1]
if len(sys.argv) > 2:
    palette_search.load_catalog(sys.argv[2])
session = palette_search.Session()

if mode == "in-library":
    # No batch during the search: the worker is inside the library, fetching, at exit.
    searches.append(session.search_async("", batch_size=0))
elif mode == "in-callback":
    # The worker is inside the Python callback at exit.
    first = threading.Event()

    def on_batch(hits):
        first.set()
        time.sleep(0.002)

    searches.append(session.search_async("", batch_size=1, on_batch=on_batch))
    first.wait()
elif mode == "iterating":
    search = session.search_async("", batch_size=1)
    searches.append(search)
    batches = iter(search)
    next(batches)
elif mode == "starting":
    # A daemon thread starts searches until the interpreter refuses them.
    started = threading.Event()

    def start_searches() -> None:
        while True:
            with palette_search.Session() as s:
                try:
                    search = s.search_async("e", batch_size=3)
                except palette_search.SearchError:
                    return
                started.set()
                for _ in search:
                    pass

    threading.Thread(target=start_searches, daemon=True).start()
    started.wait()
    searches.append(session.search_async("", batch_size=0))
elif mode == "unreferenced":
    # Nothing refers to the search but the package, nor to what its on_batch holds, so they are
    # freed on the worker thread after the final callback; that takes its time, and the
    # interpreter exits meanwhile.
    freeing = threading.Event()

    class SlowToFree:
        def __del__(self) -> None:
            freeing.set()
            time.sleep(0.02)
            print("freed", flush=True)

    def start_and_forget() -> None:
        held = SlowToFree()
        session.search_async("add", batch_size=0, on_batch=lambda hits, held=held: None)

    start_and_forget()
    freeing.wait()
elif mode == "sync-daemon":
    # A daemon thread is inside a synchronous search as the interpreter exits.
    started = threading.Event()

    def search_synchronously() -> None:
        with palette_search.Session() as s:
            while True:
                started.set()
                try:
                    s.search("", max_hits=1000)
                except palette_search.SearchError:
                    return

    threading.Thread(target=search_synchronously, daemon=True).start()
    started.wait()
    searches.append(session.search_async("", batch_size=0))
else:
    sys.exit(f"unknown mode {mode}")
