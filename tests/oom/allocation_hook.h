// An allocation hook for the whole process: it takes the place of the C library's malloc
// family (and so of operator new, GLib's and Qt's allocations), counts the allocations made
// once a scenario starts, fails exactly one chosen allocation, and keeps the allocations of the
// scenario that are still alive. It lives in a shared object of its own that the program loads
// first, so that it is finalised after the libraries the program loads later.
#ifndef TESTS_OOM_ALLOCATION_HOOK_H
#define TESTS_OOM_ALLOCATION_HOOK_H

#include <cstddef>
#include <cstdint>

#define OOM_HOOK_API __attribute__((visibility("default")))

namespace oom_hook {

// Counting starts: from now on every allocation of every thread (outside a Pause) counts, and
// the `failAt`-th one (1-based; 0: none) fails as out of memory, with the `failCount` - 1
// counted after it. Every allocation counted is tracked until it is freed.
OOM_HOOK_API void Begin(uint64_t failAt, uint64_t failCount = 1);

// Counting and failing stop; the allocations still tracked stay tracked, and their frees are
// still seen.
OOM_HOOK_API void StopFailing();

// How many allocations were counted so far; whether the chosen one was reached and failed.
OOM_HOOK_API uint64_t Counted();
OOM_HOOK_API bool Failed();

// The return addresses of the failed allocation's stack, innermost first; null before a
// failure. `depth` receives their number.
OOM_HOOK_API void* const* FailureStack(int* depth);

// How many allocations counted since Begin are not freed yet, those of the dynamic loader
// aside (the thread-local storage it keeps with cached thread stacks). `sizes` receives the
// sizes of up to `capacity` of them. With OOM_HOOK_STACKS set in the environment, each one's
// stack goes to standard error.
OOM_HOOK_API size_t Live(size_t* sizes, size_t capacity);

// Called once at process exit, after every library that the program loaded at run time has
// been finalised: its static objects destroyed, its threads waited for.
using ExitCheck = void (*)();
OOM_HOOK_API void SetExitCheck(ExitCheck check);

// Called on the failing thread at each failed allocation, inside the allocator: it must neither
// allocate nor wait for a lock that an allocating caller may hold (null: none).
using FailureAction = void (*)();
OOM_HOOK_API void SetFailureAction(FailureAction action);

// From now on only the allocations of threads named `name` (as the kernel keeps it, at most 15
// bytes) count, fail and are tracked; null: those of every thread.
OOM_HOOK_API void CountOnlyThreadsNamed(const char* name);

// While a Pause lives, the calling thread's allocations are neither counted nor tracked: the
// scenario's own bookkeeping (copying what a callback receives) is not the library's.
class OOM_HOOK_API Pause {
 public:
  Pause();
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;
};

}  // namespace oom_hook

#endif  // TESTS_OOM_ALLOCATION_HOOK_H
