#include "allocation_hook.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, which the replacements below pass on to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<bool> gTracking{false};
std::atomic<uint64_t> gCount{0};
std::atomic<uint64_t> gFailAt{0};
std::atomic<uint64_t> gFailCount{1};
std::atomic<bool> gFailed{false};
std::atomic<oom_hook::FailureAction> gFailureAction{nullptr};
// Set: only the allocations of threads that bear this name count (and are tracked).
char gOnlyThread[16] = {};
std::atomic<bool> gOnlyThreadSet{false};

bool OnThreadCounted() {
  if (!gOnlyThreadSet.load(std::memory_order_acquire)) return true;
  char name[16] = {};
  return prctl(PR_GET_NAME, name) == 0 && std::strncmp(name, gOnlyThread, sizeof name) == 0;
}

constexpr int kMaxFrames = 64;
void* gFailureFrames[kMaxFrames];
int gFailureDepth = 0;

oom_hook::ExitCheck gExitCheck = nullptr;

// Per thread, in the static TLS block, so that reading them never allocates: a Pause, or the
// hook's own work (the failure's backtrace), passes allocations straight through.
__attribute__((tls_model("initial-exec"))) thread_local int tPaused = 0;

// The tracked allocations: open addressing with linear probing and backward-shift deletion, in
// static storage, guarded by a spin lock (the hook must not allocate).
constexpr size_t kSlots = size_t{1} << 16;
constexpr int kSlotFrames = 10;
struct Slot {
  uintptr_t block;
  size_t size;
  void* frames[kSlotFrames];  // the allocating caller, or (OOM_HOOK_STACKS) the whole stack
};
bool gPrintStacks = false;
Slot gSlots[kSlots];
size_t gLive = 0;
std::atomic_flag gTableLock = ATOMIC_FLAG_INIT;

// Set while the calling thread holds the table's lock: what it allocates and frees meanwhile
// (printing the live blocks does) is the hook's own and is not tracked.
__attribute__((tls_model("initial-exec"))) thread_local bool tHoldsTable = false;

struct TableGuard {
  TableGuard() {
    while (gTableLock.test_and_set(std::memory_order_acquire)) {
    }
    tHoldsTable = true;
  }
  ~TableGuard() {
    tHoldsTable = false;
    gTableLock.clear(std::memory_order_release);
  }
};

size_t SlotOf(uintptr_t block) { return (block >> 4) * 0x9E3779B97F4A7C15ull >> 48; }

void Track(void* block, size_t size, void* caller) {
  if (block == nullptr || tHoldsTable) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(block);
  // The whole stack only on request: unwinding every allocation would dominate the sweep.
  // Outside the table's lock, since the unwinder takes the loader's locks, whose holders
  // allocate.
  void* frames[kSlotFrames] = {caller};
  if (gPrintStacks) {
    ++tPaused;
    backtrace(frames, kSlotFrames);
    --tPaused;
  }
  TableGuard guard;
  if (gLive + 1 >= kSlots / 2) return;  // full enough: stop tracking rather than probe forever
  size_t at = SlotOf(key);
  while (gSlots[at].block != 0 && gSlots[at].block != key) at = (at + 1) & (kSlots - 1);
  if (gSlots[at].block == 0) ++gLive;
  gSlots[at].block = key;
  gSlots[at].size = size;
  std::memcpy(gSlots[at].frames, frames, sizeof frames);
}

void Untrack(void* block) {
  if (block == nullptr || tHoldsTable || !gTracking.load(std::memory_order_relaxed)) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(block);
  TableGuard guard;
  size_t at = SlotOf(key);
  while (gSlots[at].block != key) {
    if (gSlots[at].block == 0) return;  // allocated before the scenario
    at = (at + 1) & (kSlots - 1);
  }
  --gLive;
  // Shifts back the entries behind the hole that would no longer be found.
  size_t hole = at;
  for (size_t next = (hole + 1) & (kSlots - 1); gSlots[next].block != 0;
       next = (next + 1) & (kSlots - 1)) {
    const size_t home = SlotOf(gSlots[next].block);
    const bool reachable =
        hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
    if (reachable) {
      gSlots[hole] = gSlots[next];
      hole = next;
    }
  }
  gSlots[hole].block = 0;
  gSlots[hole].size = 0;
}

// Writes the failed allocation's stack to standard error at once, so that a run which then
// crashes still tells where: one line per frame, "oom-site <object>(<symbol>) <object>+<offset>"
// (the offset for addr2line when the symbol is hidden). Allocates nothing.
void PrintFailureStack(void* const* frames, int depth) {
  for (int i = 1; i < depth; ++i) {
    char line[512];
    Dl_info info{};
    const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
    int length;
    if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
      const char* object = std::strrchr(info.dli_fname, '/');
      object = object != nullptr ? object + 1 : info.dli_fname;
      length = snprintf(
          line, sizeof line, "oom-site %s(%s) %s+0x%lx\n", object,
          info.dli_sname != nullptr ? info.dli_sname : "", object,
          static_cast<unsigned long>(address - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    } else {
      length =
          snprintf(line, sizeof line, "oom-site ? 0x%lx\n", static_cast<unsigned long>(address));
    }
    if (length > 0 &&
        write(2, line, static_cast<size_t>(std::min<int>(length, sizeof line - 1))) < 0) {
      return;
    }
  }
}

// True when this allocation counts and is the one that fails.
bool CountAndDecide(bool* track) {
  *track = false;
  if (tPaused != 0 || !gCounting.load(std::memory_order_acquire) || !OnThreadCounted()) {
    return false;
  }
  const uint64_t number = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t failAt = gFailAt.load(std::memory_order_relaxed);
  if (failAt == 0 || number < failAt ||
      number - failAt >= gFailCount.load(std::memory_order_relaxed)) {
    *track = gTracking.load(std::memory_order_relaxed);
    return false;
  }
  ++tPaused;
  // Each failure's stack is printed; the first one's is kept as the run's site.
  void* frames[kMaxFrames];
  const int depth = backtrace(frames, kMaxFrames);
  PrintFailureStack(frames, depth);
  if (number == failAt) {
    std::memcpy(gFailureFrames, frames, sizeof frames);
    gFailureDepth = depth;
  }
  gFailed.store(true, std::memory_order_release);
  if (oom_hook::FailureAction action = gFailureAction.load(std::memory_order_acquire)) action();
  --tPaused;
  return true;
}

void* Fail() {
  errno = ENOMEM;
  return nullptr;
}

// The first backtrace loads the unwinder, which allocates: do it before any scenario.
__attribute__((constructor)) void PrimeBacktrace() {
  void* frames[4];
  backtrace(frames, 4);
  gPrintStacks = getenv("OOM_HOOK_STACKS") != nullptr;
}

__attribute__((destructor)) void RunExitCheck() {
  gCounting.store(false);
  if (gExitCheck != nullptr) gExitCheck();
}

}  // namespace

namespace oom_hook {

void Begin(uint64_t failAt, uint64_t failCount) {
  gCount.store(0);
  gFailAt.store(failAt);
  gFailCount.store(failCount);
  gFailed.store(false);
  gTracking.store(true);
  gCounting.store(true, std::memory_order_release);
}

void StopFailing() { gCounting.store(false, std::memory_order_release); }

uint64_t Counted() { return gCount.load(); }

bool Failed() { return gFailed.load(std::memory_order_acquire); }

void* const* FailureStack(int* depth) {
  if (!Failed()) {
    *depth = 0;
    return nullptr;
  }
  *depth = gFailureDepth;
  return gFailureFrames;
}

}  // namespace oom_hook

namespace {

// Whether the allocation outlived the process's clean-up by a fault. The dynamic loader's own
// allocations do not count: the thread-local storage that glibc keeps with a cached thread
// stack, for reuse by a later thread, whoever asked for it.
bool Counts(const Slot& slot) {
  for (void* frame : slot.frames) {
    Dl_info info{};
    if (frame == nullptr || dladdr(frame, &info) == 0 || info.dli_fname == nullptr) return true;
    if (std::strstr(info.dli_fname, "liboom_hook") != nullptr) continue;  // a whole stack's top
    return std::strstr(info.dli_fname, "ld-linux") == nullptr;
  }
  return true;
}

}  // namespace

namespace oom_hook {

size_t Live(size_t* sizes, size_t capacity) {
  TableGuard guard;
  size_t live = 0;
  for (size_t at = 0; at < kSlots; ++at) {
    if (gSlots[at].block == 0 || !Counts(gSlots[at])) continue;
    if (live < capacity) sizes[live] = gSlots[at].size;
    ++live;
    if (gPrintStacks) {
      dprintf(2, "live block of %zu bytes, allocated at:\n", gSlots[at].size);
      backtrace_symbols_fd(gSlots[at].frames + 1, kSlotFrames - 1, 2);
    }
  }
  return live;
}

void SetExitCheck(ExitCheck check) { gExitCheck = check; }
void CountOnlyThreadsNamed(const char* name) {
  if (name == nullptr) {
    gOnlyThreadSet.store(false, std::memory_order_release);
    return;
  }
  std::strncpy(gOnlyThread, name, sizeof gOnlyThread - 1);
  gOnlyThreadSet.store(true, std::memory_order_release);
}
void SetFailureAction(FailureAction action) {
  gFailureAction.store(action, std::memory_order_release);
}

Pause::Pause() { ++tPaused; }
Pause::~Pause() { --tPaused; }

}  // namespace oom_hook

extern "C" {

OOM_HOOK_API void* malloc(size_t size) {
  bool track;
  if (CountAndDecide(&track)) return Fail();
  void* block = __libc_malloc(size);
  if (track) Track(block, size, __builtin_return_address(0));
  return block;
}

OOM_HOOK_API void free(void* block) {
  Untrack(block);
  __libc_free(block);
}

OOM_HOOK_API void* calloc(size_t count, size_t size) {
  bool track;
  if (CountAndDecide(&track)) return Fail();
  void* block = __libc_calloc(count, size);
  if (track) Track(block, count * size, __builtin_return_address(0));
  return block;
}

OOM_HOOK_API void* realloc(void* block, size_t size) {
  if (block != nullptr && size == 0) {
    free(block);
    return nullptr;
  }
  bool track;
  if (CountAndDecide(&track)) return Fail();  // the old block stays as it was
  void* grown = __libc_realloc(block, size);
  if (grown == nullptr) return nullptr;
  Untrack(block);
  if (track) Track(grown, size, __builtin_return_address(0));
  return grown;
}

OOM_HOOK_API void* reallocarray(void* block, size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return Fail();
  return realloc(block, bytes);
}

OOM_HOOK_API void* memalign(size_t alignment, size_t size) {
  bool track;
  if (CountAndDecide(&track)) return Fail();
  void* block = __libc_memalign(alignment, size);
  if (track) Track(block, size, __builtin_return_address(0));
  return block;
}

OOM_HOOK_API void* aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

OOM_HOOK_API int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

OOM_HOOK_API void* valloc(size_t size) { return memalign(4096, size); }

OOM_HOOK_API void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~size_t{4095}); }

}  // extern "C"
