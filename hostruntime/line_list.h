// A list of lines as the catalog in use: each line an entry whose title is the line, read as it
// arrives, each addition a larger snapshot that shares the parts of the one before.
#ifndef HOSTRUNTIME_LINE_LIST_H
#define HOSTRUNTIME_LINE_LIST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "catalog.h"

namespace tyrt {

// The most entries a list takes, and the most bytes of titles: a producer that never ends fills
// the list up to these and no further.
inline constexpr uint64_t kMaxListLines = 10'000'000;
inline constexpr size_t kMaxListBytes = size_t{1} << 30;
// A longer line's title is its first bytes, cut at a character's start.
inline constexpr size_t kMaxLineTitleBytes = 4096;

// The category every line entry has.
inline constexpr char16_t kLinesCategory[] = u"Lines";

// The entries of the lines in `bytes`, each ending in `separator` (the last may end without it):
// with '\n' a CR before it goes too; empty lines are no entries. Takes at most `room` entries and
// `roomBytes` bytes of titles; `taken` tells how many lines were entries, `full` whether a line
// was left out for want of room. The part's `first` is `first`.
// With `carry`, the part begins with the entries of `carry` (the list's last part, small), whose
// place it takes, so that a list fed a line at a time keeps few parts; `first` is then carry's.
struct LinePart {
  std::shared_ptr<CatalogPart> part;
  size_t titleBytes = 0;  // of the lines read, the carried ones not counted
  bool full = false;
};
LinePart ReadLines(std::string_view bytes, char separator, uint32_t first, uint64_t room,
                   size_t roomBytes, const CatalogPart* carry = nullptr);

// A last part with fewer entries is carried into the next addition's part.
inline constexpr size_t kSmallPartEntries = 1024;

// An empty catalog of lines: one place, no location of its own (entries are numbered instead).
std::unique_ptr<Catalog> EmptyLineCatalog();

// The catalog `previous` with `part` after its parts (instead of its last part, with
// `replaceLast`); `previous` is unchanged.
std::shared_ptr<const Catalog> WithPart(const Catalog& previous, std::shared_ptr<CatalogPart> part,
                                        bool replaceLast = false);

}  // namespace tyrt

#endif  // HOSTRUNTIME_LINE_LIST_H
