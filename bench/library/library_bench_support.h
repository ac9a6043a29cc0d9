// What the library's benchmarks share: the fast host loaded and named as the host module, the
// query, and the hand-written rendering of the host's entries that the library must match.
#ifndef BENCH_LIBRARY_LIBRARY_BENCH_SUPPORT_H
#define BENCH_LIBRARY_LIBRARY_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "fast_host.h"

namespace library_bench {

inline constexpr char kQuery[] =
    "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind>"
    "<terms><term>add</term></terms></query>";

// The fast host's functions, looked up once; loading it also names it with SetTYRTModule.
struct FastHost {
  decltype(&PaletteSearchNew) searchNew;
  decltype(&PaletteSearchSetQuery) setQuery;
  decltype(&PaletteSearchGetNext) getNext;
  decltype(&PaletteSearchClose) close;
  decltype(&PaletteInfoNew) infoNew;
  decltype(&PaletteInfoDelete) infoDelete;
  decltype(&FastHostEntry) entry;
};
const FastHost& LoadFastHost();

// A growing output for the hand-written loops: doubles like any plain buffer would.
class HandOutput {
 public:
  HandOutput();
  ~HandOutput();
  HandOutput(const HandOutput&) = delete;
  HandOutput& operator=(const HandOutput&) = delete;
  // Room for `bytes` more at cursor().
  void Room(size_t bytes);
  char* cursor() { return data_ + size_; }
  void Advance(char* end) { size_ = static_cast<size_t>(end - data_); }
  const char* text() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Writes the hit-list XML head, one hit for the record, and the tail, as the client does.
void HandHead(HandOutput& out);
void HandHit(HandOutput& out, const PaletteInfo& info);
void HandTail(HandOutput& out);

// Fetches `entries` entries from the fast host with direct calls and renders them by hand into
// `out`: the whole synchronous search with no objects.
void HandSearch(uint32_t entries, HandOutput& out);

}  // namespace library_bench

#endif  // BENCH_LIBRARY_LIBRARY_BENCH_SUPPORT_H
