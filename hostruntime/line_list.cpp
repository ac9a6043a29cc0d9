/*
 * Turns raw bytes into catalog entries and builds the snapshots that hold them. ReadLines splits
 * the bytes and passes each title to a PartBuilder, which stores the text and precomputes what
 * matching needs. WithPart then makes a new catalog that shares the earlier parts and adds this
 * one, so running searches keep theirs. Nothing here puts a catalog in use or remembers the
 * limits; the caller passes in the remaining room and installs the result.
 */
#include "line_list.h"

#include <algorithm>
#include <string>

#include "catalog_text.h"
#include "folded_text.h"
#include "form_folder.h"
#include "matcher.h"

namespace tyrt {
namespace {

// The title of a line: all of it, or its first kMaxLineTitleBytes cut before a continuation byte.
std::string_view TitleOf(std::string_view line) {
  if (line.size() <= kMaxLineTitleBytes) return line;
  size_t cut = kMaxLineTitleBytes;
  // line[cut] is the first byte left out. If a three-byte character starts at byte 4095, cut steps
  // from 4096 to 4095 and the character is dropped whole. Three steps suffice for UTF-8 and bound
  // the loop on malformed input.
  for (int back = 0; back < 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  return line.substr(0, cut);
}

class PartBuilder {
 public:
  explicit PartBuilder(uint32_t first) : part_(std::make_shared<CatalogPart>()) {
    part_->first = first;
  }

  void Add(std::string_view title) {
    CatalogEntry entry;
    entry.kind = EntryKind::kControl;
    entry.titleSize = static_cast<uint16_t>(title.size());
    entry.title = part_->arena.Store(title);
    // The scorers' room is reserved for the longest text as a query is set.
    part_->longestText = std::max(part_->longestText, static_cast<uint32_t>(title.size()));
    entry.place = 0;
    entry.plain = IsPlain(title);  // matched in place, as a plain catalog title
    // A plain title needs only its mask; another gets folded forms, reached through an index into
    // this part's own extras.
    if (entry.plain) {
      entry.mask = PlainLetterMask(title);
    } else {
      const uint32_t forms = AddForms(title);
      entry.mask = part_->forms[forms].foldedMask;
      part_->extras.push_back({forms, 0, 0});
      entry.extra = static_cast<uint32_t>(part_->extras.size() - 1);
    }
    part_->entries.push_back(entry);
  }

  // Room for `entries` entries at once: a large list grown by doubling held two arrays at its
  // peak.
  void Reserve(size_t entries) { part_->entries.reserve(entries); }

  std::shared_ptr<CatalogPart> Take() { return std::move(part_); }

 private:
  uint32_t AddForms(std::string_view text) {
    folder_.Fold(text);
    return folder_.AppendTo(*part_);
  }

  std::shared_ptr<CatalogPart> part_;
  FormFolder folder_;
};

}  // namespace

LinePart ReadLines(std::string_view bytes, char separator, uint32_t first, uint64_t room,
                   size_t roomBytes, const CatalogPart* carry) {
  // A carried part keeps its number: with 1400 entries before it and 100 in it, the new part
  // starts at 1400, not 1500.
  PartBuilder builder(carry != nullptr ? carry->first : first);
  const auto separators = static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), separator));
  const size_t carried = carry != nullptr ? carry->entries.size() : 0;
  builder.Reserve(carried + static_cast<size_t>(std::min(room, separators + 1)));
  if (carry != nullptr) {
    // Carried titles were already cut and counted, so they use up neither room nor roomBytes.
    for (const CatalogEntry& entry : carry->entries) {
      builder.Add(std::string_view(entry.title, entry.titleSize));
    }
  }
  LinePart out;
  uint64_t taken = 0;
  while (!bytes.empty()) {
    const size_t end = bytes.find(separator);
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (separator == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::string_view title = TitleOf(line);
    // Tested only once a non-empty line is at hand: with room 2, "a\nb\n" leaves full false, while
    // a third line sets it.
    if (taken == room || out.titleBytes + title.size() > roomBytes) {
      out.full = true;
      break;
    }
    builder.Add(title);
    out.titleBytes += title.size();
    ++taken;
  }
  out.part = builder.Take();
  return out;
}

std::unique_ptr<Catalog> EmptyLineCatalog() {
  auto catalog = std::make_unique<Catalog>();
  catalog->numbered = true;
  // Add gives every entry place 0, so this one must stay first.
  catalog->places.push_back({0, 0});
  catalog->locations.emplace_back();
  catalog->categories.emplace_back(kLinesCategory);
  catalog->hiddenCategories.assign(1, 0);
  return catalog;
}

std::shared_ptr<const Catalog> WithPart(const Catalog& previous, std::shared_ptr<CatalogPart> part,
                                        bool replaceLast) {
  auto next = std::make_shared<Catalog>();
  next->numbered = previous.numbered;
  next->parts = previous.parts;
  if (replaceLast && !next->parts.empty()) next->parts.pop_back();
  // Input of empty lines alone adds no part.
  if (!part->entries.empty()) next->parts.push_back(std::move(part));
  next->places = previous.places;
  next->locations = previous.locations;
  next->categories = previous.categories;
  next->hiddenCategories = previous.hiddenCategories;
  return next;
}

}  // namespace tyrt
