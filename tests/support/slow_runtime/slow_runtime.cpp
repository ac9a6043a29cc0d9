/*
 * Serves a few fixed entries per query and can block the fetches until a test lets them go.
 * PaletteSearchNew makes a Search, SetQuery stores the text and rewinds it, and GetNext writes the
 * next entry into a record made by PaletteInfoNew. Before handing out an entry GetNext passes
 * through WaitWhileHeld, which shares a mutex, a condition variable and the waiting count with the
 * SlowRuntime_ controls. The mutex does not cover the fields of a Search, so one search must be
 * used by one thread at a time.
 */
#include "slow_runtime.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host_functions.h"

namespace {

struct Search {
  std::u16string text;
  bool hasQuery = false;
  size_t next = 0;
};

// The record PaletteInfoNew makes; the strings the info points to live in it.
struct Info {
  // Must stay the first member: PaletteInfoNew hands out its address, and GetNext and
  // PaletteInfoDelete cast that back to the whole record.
  PaletteInfo info{};
  std::u16string title;
};
static_assert(offsetof(Info, info) == 0, "PaletteInfo* must convert to Info*");

struct EntryShape {
  const char16_t* suffix;
  double relevance;
};
constexpr EntryShape kEntries[] = {{u" alpha", 0.9}, {u" beta", 0.6}, {u" gamma", 0.3}};

std::mutex lock;
std::condition_variable changed;
bool held = false;
int waiting = 0;
int liveSearches = 0;
int queriesSet = 0;

const char* GatePath() {
  const char* path = std::getenv("TYPS_SLOW_RUNTIME_GATE");
  // An empty variable counts as unset, which means no gate.
  return path != nullptr && *path != '\0' ? path : nullptr;
}

bool GateOpen(const char* path) {
  struct stat info;
  return path == nullptr || stat(path, &info) == 0;
}

// Waits while the run-time is held. The gate file is looked at every few milliseconds, since
// nothing tells this process when another one creates it.
void WaitWhileHeld() {
  const char* gate = GatePath();
  std::unique_lock<std::mutex> guard(lock);
  // Neither hold applies, so the call goes on without being counted as waiting.
  if (!held && GateOpen(gate)) return;
  ++waiting;
  // Wakes SlowRuntime_WaitForWaiting, which shares this condition variable with the held calls;
  // that is why all are notified, not one. The timed wait below gives up the mutex, so the
  // controls can run meanwhile.
  changed.notify_all();
  while (held || !GateOpen(gate)) changed.wait_for(guard, std::chrono::milliseconds(5));
  --waiting;
  changed.notify_all();
}

}  // namespace

extern "C" {

SLOW_RUNTIME_API void SlowRuntime_Hold(void) {
  std::lock_guard<std::mutex> guard(lock);
  held = true;
}

SLOW_RUNTIME_API void SlowRuntime_Release(void) {
  std::lock_guard<std::mutex> guard(lock);
  held = false;
  changed.notify_all();
}

SLOW_RUNTIME_API int32_t SlowRuntime_WaitForWaiting(int32_t count, int32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(lock);
  // The predicate is tested before sleeping, so a count already reached returns at once.
  return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                          [count] { return waiting >= count; })
             ? 1
             : 0;
}

SLOW_RUNTIME_API int32_t SlowRuntime_Waiting(void) {
  std::lock_guard<std::mutex> guard(lock);
  return waiting;
}

SLOW_RUNTIME_API int32_t SlowRuntime_LiveSearches(void) {
  std::lock_guard<std::mutex> guard(lock);
  return liveSearches;
}

SLOW_RUNTIME_API int32_t SlowRuntime_QueriesSet(void) {
  std::lock_guard<std::mutex> guard(lock);
  return queriesSet;
}

SLOW_RUNTIME_API void* PaletteSearchNew(void* /*hostContext*/, int32_t /*mode*/) {
  // The nothrow form gives the C caller a null handle instead of an exception.
  auto* search = new (std::nothrow) Search();
  if (search != nullptr) {
    std::lock_guard<std::mutex> guard(lock);
    ++liveSearches;
  }
  return search;
}

SLOW_RUNTIME_API int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text,
                                               int32_t /*kind*/, int32_t /*optionA*/,
                                               int32_t /*optionB*/, int32_t /*filterCategory*/) {
  if (hostSearch == nullptr) return 1;
  const char* slowQuery = std::getenv("TYPS_SLOW_RUNTIME_SLOW_QUERY");
  // Only the exact value "1" turns this on. The wait comes before the text is stored and counted,
  // so a held query does not yet show in SlowRuntime_QueriesSet.
  if (slowQuery != nullptr && std::strcmp(slowQuery, "1") == 0) WaitWhileHeld();
  auto* search = static_cast<Search*>(hostSearch);
  // Copies the text, so the caller's buffer may go away; null becomes an empty text.
  search->text = text != nullptr ? text : u"";
  search->hasQuery = true;
  search->next = 0;
  std::lock_guard<std::mutex> guard(lock);
  ++queriesSet;
  return 0;
}

SLOW_RUNTIME_API int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                              int32_t /*includeDuplicates*/, int32_t* more) {
  if (hostSearch == nullptr || info == nullptr || more == nullptr) return 1;
  auto* search = static_cast<Search*>(hostSearch);
  *more = 0;
  // Tested before the wait, so the fetch that finds the end returns at once even while the
  // run-time is held. Of the four fetches that drain a query, only the first three can block.
  if (!search->hasQuery || search->next >= std::size(kEntries)) return 0;
  WaitWhileHeld();
  const EntryShape& shape = kEntries[search->next++];
  auto* record = reinterpret_cast<Info*>(info);
  // The record owns the title, so the pointer given out below lasts until the record is filled
  // again or deleted.
  record->title = u"[" + search->text + u"]" + shape.suffix;
  record->info.relevance = shape.relevance;
  record->info.location = u"Slow/Test";
  record->info.title = record->title.c_str();
  record->info.category = u"Test";
  record->info.isDuplicateName = u"false";
  *more = 1;
  return 0;
}

SLOW_RUNTIME_API int32_t PaletteSearchClose(void* hostSearch) {
  if (hostSearch == nullptr) return 1;
  delete static_cast<Search*>(hostSearch);
  std::lock_guard<std::mutex> guard(lock);
  --liveSearches;
  return 0;
}

SLOW_RUNTIME_API int32_t PaletteInfoNew(PaletteInfo** info) {
  if (info == nullptr) return 1;
  auto* record = new (std::nothrow) Info();
  *info = record != nullptr ? &record->info : nullptr;
  return record != nullptr ? 0 : 1;
}

SLOW_RUNTIME_API int32_t PaletteInfoDelete(PaletteInfo* info) {
  // Deletes as Info, the type that was allocated, so the title string is destroyed too; null does
  // nothing.
  delete reinterpret_cast<Info*>(info);
  return 0;
}

// The run-time's catalog exports: this run-time has no catalog to load.
SLOW_RUNTIME_API int32_t TYRT_LoadCatalog(const char* /*path*/, char* error, size_t errorSize) {
  if (error != nullptr && errorSize > 0) {
    // strncpy leaves no terminator when the message fills the space, hence the explicit one on the
    // next line.
    std::strncpy(error, "the slow test run-time has no catalog to load", errorSize - 1);
    error[errorSize - 1] = '\0';
  }
  return 1;
}

SLOW_RUNTIME_API void TYRT_UseDefaultCatalog(void) {}

// The characters of `text` in `title`, where the title holds it as it stands (the run-time's
// own titles always do); the positions of the first occurrence.
SLOW_RUNTIME_API int32_t TYRT_MatchPositions(const char16_t* text, const char16_t* title,
                                             int32_t /*wholeWords*/, uint32_t* positions,
                                             int32_t capacity) {
  // A null `positions` is accepted with capacity 0, for a caller that wants only the count.
  if (title == nullptr || (positions == nullptr && capacity > 0)) return -1;
  const std::u16string_view needle = text != nullptr ? text : u"";
  const std::u16string_view haystack = title;
  // Empty or blank text matches nothing; without this a single space would match the one inside
  // each title.
  if (needle.find_first_not_of(u' ') == std::u16string_view::npos) return 0;
  const size_t at = haystack.find(needle);
  if (at == std::u16string_view::npos) return 0;
  // Writes at most `capacity` positions, yet the full length is returned. Text "ab" in "[ab] beta"
  // gives positions 1 and 2 and returns 2; with capacity 1 only the 1 is written and the result is
  // still 2.
  for (size_t i = 0; i < needle.size() && static_cast<int32_t>(i) < capacity; ++i) {
    positions[i] = static_cast<uint32_t>(at + i);
  }
  return static_cast<int32_t>(needle.size());
}

SLOW_RUNTIME_API int64_t TYRT_CatalogSize(void) {
  return static_cast<int64_t>(std::size(kEntries));
}

}  // extern "C"
