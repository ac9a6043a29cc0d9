// One host palette search: a query over a catalog snapshot, and its enumeration.
#ifndef HOSTRUNTIME_HOST_SEARCH_H
#define HOSTRUNTIME_HOST_SEARCH_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "catalog.h"
#include "history.h"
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

// The record PaletteInfoNew makes. It keeps the snapshot its location and category point into,
// and the title it hands out, so that they stay valid until the next call on the record,
// whatever happens to the search or the catalog.
// The most digits of a line's number (a list holds fewer than 2^32 lines).
inline constexpr size_t kLineNumberDigits = 10;

struct InfoRecord {
  PaletteInfo info{};
  std::shared_ptr<const Catalog> pinned;
  std::u16string title;
  std::u16string location;  // a numbered entry's
};
static_assert(std::is_standard_layout_v<InfoRecord>, "PaletteInfo* must convert to InfoRecord*");

// One search's state. Used by one thread at a time, so it has no lock; the catalog it reads is
// an immutable snapshot.
class HostSearch {
 public:
  HostSearch();
  ~HostSearch();

  // Takes the current catalog, prepares the query and makes room for everything the search will
  // need; the matching waits for the first entry asked for, so that it runs on the thread that
  // enumerates. Throws std::bad_alloc when memory runs out, which is reported here, never as a
  // shorter list of entries later.
  void SetQuery(std::u16string_view text, const QueryOptions& options);

  // Refused queries leave the search with none. The room made for earlier queries is kept.
  void ClearQuery();

  // Fills `record` with the next entry and returns true, or returns false at the end.
  // Without duplicates, an entry whose namesake was already delivered is skipped. Allocates
  // nothing, but for a record other than the one the search delivered to last.
  bool Next(InfoRecord& record, bool includeDuplicates);

  bool hasQuery() const { return stage_ != Stage::kNone; }

 private:
  enum class Stage { kNone, kQueried, kEveryEntry, kRanked, kTypos, kEnded };
  struct Ranking;

  bool Wanted(const CatalogEntry& entry) const;
  void Deliver(InfoRecord& record, const CatalogEntry& entry, uint32_t index, double relevance,
               bool duplicate);
  // Scores the entries of the catalog and keeps their matches for delivery: without `typos`
  // the first stage, with it the typo stage (the entries the first stage left).
  void Rank(bool typos);

  std::shared_ptr<const Catalog> catalog_;
  std::u16string text_;
  QueryOptions options_;
  Stage stage_ = Stage::kNone;
  std::unique_ptr<Ranking> ranking_;
  size_t nextEntry_ = 0;   // for the empty text, which delivers in catalog order
  HistoryLifts history_;   // what the history adds, prepared with the query
  size_t nextRecent_ = 0;  // for the empty text: the recent choices come first
  // Room for the longest title, handed to a record whose own is too small for the title it is
  // given (the record's smaller one takes its place here): delivery allocates nothing.
  std::u16string titleRoom_;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_HOST_SEARCH_H
