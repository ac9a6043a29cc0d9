#include "catalog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "catalog_internal.h"
#include "catalog_namesakes.h"
#include "parallel_for.h"
#include "utf8/utf16.h"

namespace tyrt {
CatalogBuilder::CatalogBuilder(size_t parts, size_t expectedBytes)
    : partBytes_(std::max<size_t>(parts, 1), expectedBytes / std::max<size_t>(parts, 1)) {
  parts_.resize(std::max<size_t>(parts, 1));
  for (Slot& slot : parts_) slot.part = std::make_unique<Part>();
}

void CatalogBuilder::ExpectPartBytes(size_t part, size_t bytes) {
  partBytes_[part] = bytes;
  if (parts_[part].parser != nullptr) parts_[part].parser->ExpectBytes(bytes);
}

bool CatalogBuilder::Refused(size_t part) const { return parts_[part].part->error.has_value(); }

void CatalogBuilder::ArrangeParts(const std::vector<size_t>& order) {
  std::vector<Slot> arranged;
  std::vector<size_t> bytes;
  arranged.reserve(order.size());
  for (const size_t part : order) {
    arranged.push_back(std::move(parts_[part]));
    bytes.push_back(partBytes_[part]);
  }
  parts_ = std::move(arranged);
  partBytes_ = std::move(bytes);
}

CatalogBuilder::~CatalogBuilder() = default;

std::string CatalogBuilder::AddLine(size_t part, std::string_view line) {
  Slot& slot = parts_[part];
  if (slot.part->error) return slot.part->error->reason;
  // Made by the part's own thread: its reserved tables are then touched by several threads at
  // once, not by the one that starts them.
  if (slot.parser == nullptr) {
    slot.parser = std::make_unique<PartParser>(*slot.part, part == 0, partBytes_[part]);
  }
  std::string reason = slot.parser->AddLine(line);
  if (!reason.empty()) slot.part->error = CatalogError{slot.part->lines, reason};
  return reason;
}

void CatalogBuilder::JoinParts(Catalog& c, size_t usedParts, unsigned threads) {
  NameIds locationIds;
  NameIds categoryIds;
  std::unordered_map<uint64_t, uint32_t> placeIds;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  std::vector<std::vector<uint32_t>> placesOf(usedParts);
  const auto intern = [](NameIds& ids, std::vector<std::u16string>& texts,
                         const std::string& name) {
    auto [it, added] = ids.emplace(name, static_cast<uint32_t>(texts.size()));
    if (added) texts.push_back(typs::utf16::FromUtf8(name));
    return it->second;
  };
  uint32_t first = 0;
  for (size_t p = 0; p < usedParts; ++p) {
    Part& part = *parts_[p].part;
    parts_[p].parser.reset();
    auto& partEntries = part.data.entries;
    // What was reserved for more entries than came is given back, so that the last huge page,
    // partly used, costs no more than the small pages it would have been.
    ReleaseUnusedPages(partEntries.data(), partEntries.size() * sizeof(CatalogEntry),
                       partEntries.capacity() * sizeof(CatalogEntry));
    for (const Place& place : part.places) {
      const uint32_t location = intern(locationIds, c.locations, part.locations[place.location]);
      const uint32_t category = intern(categoryIds, c.categories, part.categories[place.category]);
      auto [it, added] = placeIds.emplace(uint64_t{location} << 32 | category,
                                          static_cast<uint32_t>(c.places.size()));
      if (added) c.places.push_back({location, category});
      placesOf[p].push_back(it->second);
    }
    for (const std::string& name : part.hiddenNames) hiddenNames.insert(name);
    part.data.first = first;
    first += static_cast<uint32_t>(part.data.entries.size());
  }
  c.hiddenCategories.assign(c.categories.size(), 0);
  for (const auto& [name, id] : categoryIds) {
    if (hiddenNames.count(name) != 0) c.hiddenCategories[id] = 1;
  }
  ForEachInParallel(usedParts, threads, [&](size_t p) {
    for (CatalogEntry& entry : parts_[p].part->data.entries) entry.place = placesOf[p][entry.place];
  });
  for (size_t p = 0; p < usedParts; ++p) {
    c.parts.push_back(std::make_shared<CatalogPart>(std::move(parts_[p].part->data)));
  }
}

std::variant<std::unique_ptr<Catalog>, CatalogError> CatalogBuilder::Finish() {
  auto catalog = std::make_unique<Catalog>();
  Catalog& c = *catalog;
  // The parts up to the first that was refused; lines numbered across parts.
  size_t usedParts = 0;
  size_t entries = 0;
  std::optional<CatalogError> lineError;
  std::vector<size_t> lineBase;
  for (size_t lines = 0; usedParts < parts_.size() && !lineError; ++usedParts) {
    const Part& part = *parts_[usedParts].part;
    lineBase.push_back(lines);
    if (entries + part.data.entries.size() >= kNoIndex) {
      lineError = CatalogError{lines + part.lines, "too many entries"};
      break;
    }
    entries += part.data.entries.size();
    if (part.error) lineError = CatalogError{lines + part.error->line, part.error->reason};
    lines += part.lines;
  }
  const unsigned threads = entries < 65536 ? 1 : UsableCpus();

  JoinParts(c, usedParts, threads);

  // Namesakes, bucket by bucket.
  std::vector<TitleBuckets*> titleBuckets;
  for (size_t p = 0; p < usedParts; ++p) titleBuckets.push_back(&parts_[p].part->buckets);
  NamesakeFinder namesakes(c, std::move(titleBuckets), [&](uint32_t index) {
    const size_t p = c.PartIndexOf(index);
    const uint32_t local = index - c.parts[p]->first;
    const std::vector<Part::LineGap>& gaps = parts_[p].part->lineGaps;
    const auto gap =
        std::upper_bound(gaps.begin(), gaps.end(), local,
                         [](uint32_t i, const Part::LineGap& g) { return i < g.first; });
    const uint32_t others = gap == gaps.begin() ? 0 : std::prev(gap)->before;
    return static_cast<uint32_t>(lineBase[p] + local + 1 + others);
  });
  ForEachInParallel(kTitleBuckets, threads, [&](size_t b) { namesakes.FindSets(b); });
  namesakes.NumberSets();
  ForEachInParallel(kTitleBuckets, threads, [&](size_t b) { namesakes.MarkEntries(b); });

  // An entry that repeats an earlier one is an error of its line too: the first in line order
  // is the one reported.
  if (std::optional<CatalogError> repeat = namesakes.FirstRepeat();
      repeat && (!lineError || repeat->line < lineError->line)) {
    lineError = std::move(repeat);
  }
  parts_.clear();
  if (lineError) return std::move(*lineError);
  return catalog;
}

std::variant<std::unique_ptr<Catalog>, CatalogError> ParseCatalog(std::string_view text) {
  CatalogBuilder builder(1, text.size());
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (!builder.AddLine(0, line).empty()) break;
  }
  return builder.Finish();
}

}  // namespace tyrt
