// The run-time's history of choices: the file attached, and what it adds to a search's ranking.
#ifndef HOSTRUNTIME_HISTORY_H
#define HOSTRUNTIME_HISTORY_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog.h"

namespace tyrt {

// What history adds to a text match's relevance: up to kHistoryLift for how often and how
// lately the entry was chosen for this query (fully) or for a shorter query it starts with (at
// half weight), so that it passes matches of comparable text quality only; kLastChoiceLift for
// the entry chosen last for the longest of those queries: the weakest match (0.2) plus this and
// its frequency share passes an exact match (1.0), so the person's last choice comes first.
inline constexpr double kHistoryLift = 0.25;
inline constexpr double kLastChoiceLift = 0.8;

// The history's part in one search, prepared as its query is set so that the enumeration
// allocates nothing for it.
class HistoryLifts {
 public:
  // With a text: what history adds to the entry at catalog index `index`.
  double LiftOf(uint32_t index) const {
    if ((bits_[index / 64] >> (index % 64) & 1) == 0) return 0.0;
    const auto it = std::lower_bound(lifts_.begin(), lifts_.end(), index,
                                     [](const auto& lift, uint32_t i) { return lift.first < i; });
    return it->second;
  }
  bool HasLifts() const { return !lifts_.empty(); }
  // Without a text: the entries chosen, the latest choice first.
  const std::vector<uint32_t>& recent() const { return recent_; }
  // Whether `index` is one of them.
  bool IsRecent(uint32_t index) const {
    return !recent_.empty() && (bits_[index / 64] >> (index % 64) & 1) != 0;
  }
  void Clear() {
    lifts_.clear();
    recent_.clear();
    bits_.clear();
  }

 private:
  friend void PrepareHistory(const std::shared_ptr<const Catalog>&, std::u16string_view,
                             HistoryLifts&);
  std::vector<std::pair<uint32_t, double>> lifts_;  // by catalog index
  std::vector<uint32_t> recent_;
  std::vector<uint64_t> bits_;  // per catalog entry: in lifts_ or recent_
};

// Fills `out` for a search of `text` over `catalog`, from the history in use (none: empty).
void PrepareHistory(const std::shared_ptr<const Catalog>& catalog, std::u16string_view text,
                    HistoryLifts& out);

// The history's exports' bodies; the messages are "<path>: <reason>".
enum class AttachResult { kRead, kMissing, kUnusable };
AttachResult AttachHistory(const std::string& path, std::string& error);
void DetachHistory();
// `kind` 0 or 1, or 2 for the entry of either kind with this title and location in the catalog
// in use. False with a reason when the file could not be written (the choice still counts in
// this process) or, with `unknown` set, when kind 2 names no entry of the catalog.
bool RecordChoice(int32_t kind, std::u16string_view title, std::u16string_view location,
                  std::u16string_view query, std::string& error, bool& unknown);

// Finds the entries of the history in use in `catalog`, the catalog just put in use, so that
// its first search need not. Nothing without a history.
void FindHistoryEntries(const std::shared_ptr<const Catalog>& catalog) noexcept;

// The form a query is recorded and compared in: folded (case, width, white space), UTF-8.
std::string HistoryQueryKey(std::u16string_view text);

}  // namespace tyrt

#endif  // HOSTRUNTIME_HISTORY_H
