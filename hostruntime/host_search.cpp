#include "host_search.h"

#include <algorithm>

#include "catalog_store.h"
#include "matcher.h"

namespace tyrt {
namespace {

bool KindWanted(QueryKind wanted, EntryKind kind) {
  switch (wanted) {
    case QueryKind::kControl:
      return kind == EntryKind::kControl;
    case QueryKind::kFunction:
      return kind == EntryKind::kFunction;
    case QueryKind::kControlAndFunction:
      return true;
  }
  return false;
}

double Relevance(const Query& query, const CatalogEntry& entry, const QueryOptions& options) {
  double best = query.Score(entry.foldedTitle, options.wholeWords);
  if (options.matchKeywords && best < kExactScore) {
    for (const FoldedText& keyword : entry.foldedKeywords) {
      best = std::max(best, kKeywordWeight * query.Score(keyword, options.wholeWords));
    }
  }
  return best;
}

}  // namespace

void HostSearch::SetQuery(std::u16string_view text, const QueryOptions& options) {
  ClearQuery();
  catalog_ = CurrentCatalog();
  const Query query(text);
  const std::vector<CatalogEntry>& entries = catalog_->entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CatalogEntry& entry = entries[i];
    if (!KindWanted(options.kind, entry.kind)) continue;
    if (options.hideHidden && entry.hidden) continue;
    if (query.empty()) {
      matches_.push_back({static_cast<uint32_t>(i), false, 0.0});
      continue;
    }
    const double relevance = Relevance(query, entry, options);
    if (relevance > 0.0) matches_.push_back({static_cast<uint32_t>(i), false, relevance});
  }
  // Falling relevance; ties keep catalog order.
  std::stable_sort(matches_.begin(), matches_.end(),
                   [](const Match& a, const Match& b) { return a.relevance > b.relevance; });

  // An entry is a duplicate when a namesake of it is among the matches too.
  std::vector<uint32_t> matchesPerGroup(catalog_->groupSizes.size(), 0);
  for (const Match& match : matches_) {
    const uint32_t group = entries[match.entry].group;
    if (catalog_->groupSizes[group] > 1) ++matchesPerGroup[group];
  }
  for (Match& match : matches_) match.duplicate = matchesPerGroup[entries[match.entry].group] > 1;
  groupDelivered_.assign(catalog_->groupSizes.size(), false);
  hasQuery_ = true;
}

void HostSearch::ClearQuery() {
  catalog_.reset();
  matches_.clear();
  groupDelivered_.clear();
  next_ = 0;
  hasQuery_ = false;
}

bool HostSearch::Next(InfoRecord& record, bool includeDuplicates) {
  while (next_ < matches_.size()) {
    const Match& match = matches_[next_++];
    const CatalogEntry& entry = catalog_->entries[match.entry];
    if (!includeDuplicates && groupDelivered_[entry.group]) continue;
    groupDelivered_[entry.group] = true;
    if (record.pinned != catalog_) record.pinned = catalog_;
    PaletteInfo& info = record.info;
    info.relevance = match.relevance;
    info.location = entry.location.c_str();
    info.title = entry.title.c_str();
    info.category = entry.category.c_str();
    info.isDuplicateName = match.duplicate ? u"true" : u"false";
    return true;
  }
  return false;
}

}  // namespace tyrt
