// A host run-time whose every search is held in its first fetch until the benchmark lets them
// all go; each search then has no entry. Lets a benchmark keep thousands of searches running.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host_functions.h"
#include "held_host.h"

#define HELD_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex lock;
std::condition_variable changed;
int held = 0;
bool open = false;

}  // namespace

HELD_HOST_EXPORT void* PaletteSearchNew(void* hostContext, int32_t) {
  return hostContext != nullptr ? hostContext : &lock;  // never read: any non-null value
}
HELD_HOST_EXPORT int32_t PaletteSearchSetQuery(void*, const char16_t*, int32_t, int32_t, int32_t,
                                               int32_t) {
  return 0;
}
HELD_HOST_EXPORT int32_t PaletteSearchGetNext(void*, PaletteInfo*, int32_t, int32_t* more) {
  std::unique_lock<std::mutex> guard(lock);
  ++held;
  changed.notify_all();
  changed.wait(guard, [] { return open; });
  --held;
  *more = 0;
  return 0;
}
HELD_HOST_EXPORT int32_t PaletteSearchClose(void*) { return 0; }
HELD_HOST_EXPORT int32_t PaletteInfoNew(PaletteInfo** info) {
  static PaletteInfo record{};  // never filled: no fetch hands out an entry
  *info = &record;
  return 0;
}
HELD_HOST_EXPORT int32_t PaletteInfoDelete(PaletteInfo*) { return 0; }

HELD_HOST_EXPORT bool HeldHost_WaitUntilHeld(int count, int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                          [count] { return held >= count; });
}
HELD_HOST_EXPORT void HeldHost_Hold(bool hold) {
  std::lock_guard<std::mutex> guard(lock);
  open = !hold;
  changed.notify_all();
}
