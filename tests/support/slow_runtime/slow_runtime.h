// A host run-time for tests of search as you type: it stands in for libtyrt.so (same file name,
// same SONAME, the six host functions and the run-time's extra exports) over three entries made
// from the query's text, and its PaletteSearchGetNext can be held, so that a test can keep a
// search running for as long as it needs.
//
// Each accepted query "T" yields, best first, "[T] alpha" (0.9), "[T] beta" (0.6) and
// "[T] gamma" (0.3), location "Slow/Test", category "Test": a superseded search's hits are told
// from the current one's by their titles.
//
// While the run-time is held, every PaletteSearchGetNext waits before it hands out an entry.
// Within a process, SlowRuntime_Hold and SlowRuntime_Release switch it. Across processes (a
// tool under test), set TYPS_SLOW_RUNTIME_GATE to a file path: the run-time is then held for as
// long as that file does not exist, and creating it releases every waiting call. With
// TYPS_SLOW_RUNTIME_SLOW_QUERY=1 as well, PaletteSearchSetQuery waits the same way, as a host
// does whose matching runs when the query is set (on the thread that asks for the search).
#ifndef TESTS_SUPPORT_SLOW_RUNTIME_SLOW_RUNTIME_H
#define TESTS_SUPPORT_SLOW_RUNTIME_SLOW_RUNTIME_H

#include <stdint.h>

#define SLOW_RUNTIME_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// From now on every PaletteSearchGetNext waits until SlowRuntime_Release.
SLOW_RUNTIME_API void SlowRuntime_Hold(void);
// Lets every waiting and later PaletteSearchGetNext go on (the gate file, when named, still
// holds the calls while it is missing).
SLOW_RUNTIME_API void SlowRuntime_Release(void);
// Waits until at least `count` PaletteSearchGetNext calls are waiting, at most `timeoutMs`
// milliseconds; returns 1 when they are, 0 on timeout.
SLOW_RUNTIME_API int32_t SlowRuntime_WaitForWaiting(int32_t count, int32_t timeoutMs);
// The number of PaletteSearchGetNext calls waiting now.
SLOW_RUNTIME_API int32_t SlowRuntime_Waiting(void);
// Host searches made by PaletteSearchNew and not yet closed.
SLOW_RUNTIME_API int32_t SlowRuntime_LiveSearches(void);
// Accepted PaletteSearchSetQuery calls since the process started.
SLOW_RUNTIME_API int32_t SlowRuntime_QueriesSet(void);

#ifdef __cplusplus
}
#endif

#endif  // TESTS_SUPPORT_SLOW_RUNTIME_SLOW_RUNTIME_H
