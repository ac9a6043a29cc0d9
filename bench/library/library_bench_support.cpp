/*
 * Loads the fast host as a shared object, hands it to the library as its host module, and renders
 * the host's entries to XML with plain pointer writes. HandSearch drives the whole path: it opens
 * a search, fetches into one reused record, and passes each hit to HandHit between a head and a
 * tail. The writers share a HandOutput and follow one protocol: reserve the worst case with Room,
 * write from cursor() unchecked, then commit the new end with Advance. Failure to load the host,
 * find a symbol or get memory aborts the process.
 */
#include "library_bench_support.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TYPaletteSearch.h"
#include "hand_xml.h"

namespace library_bench {
namespace {

template <typename Function>
Function Look(void* module, const char* name) {
  void* address = dlsym(module, name);
  if (address == nullptr) {
    std::fprintf(stderr, "the fast host lacks %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(address);
}

size_t Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// Writes one attribute element and returns the position after it. It checks no bounds, so the
// caller must have reserved the room; the name goes out as it is and only the value is escaped.
char* Value(char* out, const char* name, size_t nameLength, const char16_t* value) {
  out = Put(out, "<attribute name=\"", 17);
  out = Put(out, name, nameLength);
  out = Put(out, "\" value=\"", 9);
  out = HandEscape(out, value, Length(value));
  return Put(out, "\"/>", 3);
}

}  // namespace

const FastHost& LoadFastHost() {
  // A function-local static runs this once, even with concurrent first callers, and every later
  // call returns the same table. The module is never closed, so the pointers stay valid.
  static const FastHost host = [] {
    void* module = dlopen(BENCH_FAST_HOST, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", BENCH_FAST_HOST, dlerror());
      std::abort();
    }
    SetTYRTModule(module);
    return FastHost{Look<decltype(&PaletteSearchNew)>(module, "PaletteSearchNew"),
                    Look<decltype(&PaletteSearchSetQuery)>(module, "PaletteSearchSetQuery"),
                    Look<decltype(&PaletteSearchGetNext)>(module, "PaletteSearchGetNext"),
                    Look<decltype(&PaletteSearchClose)>(module, "PaletteSearchClose"),
                    Look<decltype(&PaletteInfoNew)>(module, "PaletteInfoNew"),
                    Look<decltype(&PaletteInfoDelete)>(module, "PaletteInfoDelete"),
                    Look<decltype(&FastHostEntry)>(module, "FastHostEntry")};
  }();
  return host;
}

HandOutput::HandOutput() { Room(4096); }
HandOutput::~HandOutput() { std::free(data_); }

void HandOutput::Room(size_t bytes) {
  if (capacity_ - size_ >= bytes) return;
  // At least doubles: with 4000 of 4096 bytes used, a request for 300 gives 8192. A request beyond
  // the doubled size gets exactly what it needs.
  size_t capacity = capacity_ * 2 < size_ + bytes ? size_ + bytes : capacity_ * 2;
  // The extra byte is for the terminator and is not part of capacity_. The block may move, so
  // cursor() has to be read again after Room.
  data_ = static_cast<char*>(std::realloc(data_, capacity + 1));
  if (data_ == nullptr) std::abort();
  capacity_ = capacity;
}

void HandHead(HandOutput& out) {
  out.Room(64);
  out.Advance(PUT(out.cursor(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n"));
}

void HandHit(HandOutput& out, const PaletteInfo& info) {
  const size_t values = Length(info.location) + Length(info.category) + Length(info.title) +
                        Length(info.isDuplicateName);
  // Six bytes for each UTF-16 unit cover a six-character reference such as the one for a quote.
  // The fixed markup, the names and up to 32 bytes of score come to 247, within the 256.
  out.Room(6 * values + 256);
  char* at = PUT(out.cursor(), "<hit score=\"");
  at = std::to_chars(at, at + 32, info.relevance).ptr;
  at = PUT(at, "\">");
  at = Put(at, "<attribute name=\"Domain\" value=\"Palette\"/>", 42);
  at = Value(at, "Location", 8, info.location);
  at = Value(at, "Category", 8, info.category);
  at = Value(at, "Title", 5, info.title);
  at = Value(at, "IsDuplicateName", 15, info.isDuplicateName);
  out.Advance(PUT(at, "</hit>\n"));
}

void HandTail(HandOutput& out) {
  out.Room(16);
  char* at = PUT(out.cursor(), "</hits>\n");
  *at = 0;
  // The terminator stays outside the size, and until it is written text() is not a complete C
  // string.
  out.Advance(at);
}

void HandSearch(uint32_t entries, HandOutput& out) {
  const FastHost& host = LoadFastHost();
  FastHostConfig config{entries};
  void* search = host.searchNew(&config, 2);
  host.setQuery(search, u"add", 2, 0, 0, 0);
  PaletteInfo* info = nullptr;
  host.infoNew(&info);
  HandHead(out);
  int32_t more = 0;
  while (host.getNext(search, info, 0, &more) == 0 && more != 0) HandHit(out, *info);
  HandTail(out);
  host.infoDelete(info);
  host.close(search);
}

}  // namespace library_bench
