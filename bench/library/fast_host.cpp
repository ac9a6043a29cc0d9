// The fast fake host: six functions over preallocated entries, under the SONAME libtyrt.so.
#include "fast_host.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

// The exported functions serve searches from one table that is built once and then only read. A
// search is just a position in that table: PaletteSearchNew creates it, SetQuery rewinds it, each
// GetNext copies one entry into the caller's record, and Close deletes it. The query itself is
// ignored, so the number of hits depends on the host context alone.
#define FAST_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kKinds = 1024;

struct Entry {
  double relevance;
  std::u16string location, title, category, duplicate;
};

// Turns each char into one UTF-16 unit, which is right for ASCII only.
std::u16string Widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Built on the first call, under the language's guard for local statics. The vector never changes
// afterwards, so pointers to its strings stay valid.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = [] {
    static const char* const kCategories[] = {"Arithmetic", "Comparison",        "Array",
                                              "String",     "Numeric & Boolean", "File I/O"};
    std::vector<Entry> made;
    for (uint32_t i = 0; i < kKinds; ++i) {
      const std::string category = kCategories[i % 6];
      Entry entry;
      // The small second term separates entries with equal remainders: entry 0 gets 1.0 and entry
      // 97 gets 1.0097.
      entry.relevance = 1.0 / (1 + i % 97) + i * 1e-4;
      entry.location = Widen("Programming/" + category + "/Group " + std::to_string(i % 13));
      entry.title = Widen("Add Item " + std::to_string(i));
      if (i % 50 == 0) entry.title += u" \u00E9t\u00E9 \u2192 <x>";  // some non-ASCII
      entry.category = Widen(category);
      entry.duplicate = i % 10 == 0 ? u"true" : u"false";
      made.push_back(entry);
    }
    return made;
  }();
  return entries;
}

// The record with buffers of its own, as a host that owns the strings it hands out.
struct OwnRecord {
  // Must stay the first member: GetNext and PaletteInfoDelete cast a PaletteInfo pointer back to
  // the whole record.
  PaletteInfo info;
  // The longest texts in the table fit with their terminators: 38 units for a location, 23 for a
  // title, 17 for a category and 5 for "false".
  char16_t location[128], title[128], category[64], duplicate[8];
};

struct FastSearch {
  uint32_t entries;
  uint32_t next;
};

// The + 1 copies the terminator as well. The size is not checked, so longer table texts need
// larger buffers in OwnRecord.
void CopyInto(char16_t* buffer, const std::u16string& text) {
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

}  // namespace

FAST_HOST_EXPORT uint32_t FastHostEntryKinds() { return kKinds; }

// Hands out pointers into the shared table instead of copies. The index wraps, so 1024 gives entry
// 0 again.
FAST_HOST_EXPORT void FastHostEntry(uint32_t index, PaletteInfo* info) {
  const Entry& entry = Entries()[index % kKinds];
  info->relevance = entry.relevance;
  info->location = entry.location.c_str();
  info->title = entry.title.c_str();
  info->category = entry.category.c_str();
  info->isDuplicateName = entry.duplicate.c_str();
}

FAST_HOST_EXPORT void* PaletteSearchNew(void* hostContext, int32_t) {
  // Builds the table now, so that the first fetch does not pay for it.
  Entries();
  // hostContext must point to a FastHostConfig; its entry count is copied, and the pointer is not
  // kept.
  return new FastSearch{static_cast<FastHostConfig*>(hostContext)->entries, 0};
}

FAST_HOST_EXPORT int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t*, int32_t, int32_t,
                                               int32_t, int32_t) {
  static_cast<FastSearch*>(hostSearch)->next = 0;
  return 0;
}

FAST_HOST_EXPORT int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info, int32_t,
                                              int32_t* more) {
  auto* search = static_cast<FastSearch*>(hostSearch);
  if (search->next >= search->entries) {
    *more = 0;
    return 0;
  }
  // The table repeats when a search wants more than it holds: 2500 entries are two full passes and
  // 452 more.
  const Entry& entry = Entries()[search->next++ % kKinds];
  // Valid only for a record from PaletteInfoNew. Its pointers already lead to its own buffers, so
  // only the text is replaced, and the previous entry's text is lost.
  auto* record = reinterpret_cast<OwnRecord*>(info);
  CopyInto(record->location, entry.location);
  CopyInto(record->title, entry.title);
  CopyInto(record->category, entry.category);
  CopyInto(record->duplicate, entry.duplicate);
  info->relevance = entry.relevance;
  *more = 1;
  return 0;
}

FAST_HOST_EXPORT int32_t PaletteSearchClose(void* hostSearch) {
  delete static_cast<FastSearch*>(hostSearch);
  return 0;
}

FAST_HOST_EXPORT int32_t PaletteInfoNew(PaletteInfo** info) {
  // The braces zero the buffers, so every string is empty until the first fetch. A failed
  // allocation shows as a null *info.
  auto* record = new (std::nothrow) OwnRecord{};
  if (record != nullptr) {
    record->info.location = record->location;
    record->info.title = record->title;
    record->info.category = record->category;
    record->info.isDuplicateName = record->duplicate;
  }
  *info = record == nullptr ? nullptr : &record->info;
  return 0;
}

FAST_HOST_EXPORT int32_t PaletteInfoDelete(PaletteInfo* info) {
  // Frees the record and its buffers in one step; null is accepted.
  delete reinterpret_cast<OwnRecord*>(info);
  return 0;
}
