// One host palette search: a query over a catalog snapshot, and its enumeration.
#ifndef HOSTRUNTIME_HOST_SEARCH_H
#define HOSTRUNTIME_HOST_SEARCH_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "catalog.h"
#include "host_functions.h"

namespace tyrt {

// What a search asks for.
enum class QueryKind : int32_t { kControl = 0, kFunction = 1, kControlAndFunction = 2 };

struct QueryOptions {
  QueryKind kind = QueryKind::kControlAndFunction;
  bool matchKeywords = false;  // optionA
  bool wholeWords = false;     // optionB
  bool hideHidden = true;      // filterCategory nonzero
};

// The record PaletteInfoNew makes. It keeps the snapshot its strings point into, so that they
// stay valid until the next call on the record, whatever happens to the search or the catalog.
struct InfoRecord {
  PaletteInfo info{};
  std::shared_ptr<const Catalog> pinned;
};
static_assert(std::is_standard_layout_v<InfoRecord>, "PaletteInfo* must convert to InfoRecord*");

// One search's state. Used by one thread at a time, so it has no lock; the catalog it reads is
// an immutable snapshot.
class HostSearch {
 public:
  // Takes the current catalog and ranks every entry that matches `text` (copied).
  void SetQuery(std::u16string_view text, const QueryOptions& options);

  // Refused queries leave the search with none.
  void ClearQuery();

  // Fills `record` with the next entry and returns true, or returns false at the end.
  // Without duplicates, an entry whose namesake was already delivered is skipped.
  bool Next(InfoRecord& record, bool includeDuplicates);

  bool hasQuery() const { return hasQuery_; }

 private:
  struct Match {
    uint32_t entry = 0;
    bool duplicate = false;
    double relevance = 0.0;
  };

  std::shared_ptr<const Catalog> catalog_;
  std::vector<Match> matches_;      // in delivery order
  std::vector<bool> groupDelivered_;
  size_t next_ = 0;
  bool hasQuery_ = false;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_HOST_SEARCH_H
