#include <algorithm>
#include <cstring>
#include <new>

#include "catalog_internal.h"
#include "matcher.h"
#include "page_memory.h"

namespace tyrt {

CatalogBuilder::PartParser::PartParser(Part& part, bool first, size_t expectedBytes)
    : part_(part), first_(first), forecast_{expectedBytes} {
  // Lines of real catalogs take 40 bytes or more; reserving for shorter ones costs address
  // space only, as untouched pages are never resident.
  const size_t expectedEntries = expectedBytes / 24 + 16;
  part_.data.entries.reserve(expectedEntries);
  // Extras and keywords too, so that they are not copied as they grow: what is not used is
  // never touched, and a large reservation is a mapping of its own.
  part_.data.extras.reserve(expectedEntries);
  part_.data.keywords.reserve(expectedEntries);
  part_.buckets.Reserve(expectedEntries / kTitleBuckets);
}

void CatalogBuilder::PartParser::ExpectBytes(size_t bytes) { forecast_.partBytes = bytes; }

void CatalogBuilder::PartParser::AddEntry(EntryKind entryKind, std::string_view title,
                                          std::string_view location, std::string_view category,
                                          std::string_view keywords) {
  CatalogEntry entry;
  entry.kind = entryKind;
  entry.titleSize = static_cast<uint16_t>(title.size());
  part_.data.longestText = std::max(part_.data.longestText, static_cast<uint32_t>(title.size()));
  entry.place = PlaceOf(location, category);

  // Namesakes are found once every line is read (Finish).
  entry.title = part_.data.arena.Store(title);
  const uint64_t hash = TitleHash(entryKind, title);
  part_.buckets.Add(hash >> 56, static_cast<uint32_t>(part_.data.entries.size()));
  if (titleRunKnown_) {
    // Read in one pass already, and whether blanks follow each other in the title known.
    uint64_t mask = 0;
    for (const char c : title) mask |= kPlainMaskBits[static_cast<unsigned char>(c)];
    entry.plain = !titleBlankRun_;
    entry.mask = mask;
    titleRunKnown_ = false;
  } else if (linePrintable_) {
    // Printable ASCII already: plain unless blanks follow each other; one pass for both.
    uint64_t mask = 0;
    bool blankRun = false;
    unsigned char previous = 0;
    for (const char c : title) {
      const auto byte = static_cast<unsigned char>(c);
      mask |= kPlainMaskBits[byte];
      blankRun |= byte == ' ' && previous == ' ';
      previous = byte;
    }
    entry.plain = !blankRun;
    entry.mask = mask;
  } else {
    entry.plain = IsPlain(title);
    if (entry.plain) entry.mask = PlainLetterMask(title);
  }
  if (!entry.plain) {
    const uint32_t forms = AddForms(title);
    entry.mask = part_.data.forms[forms].foldedMask;
    entry.extra = NewExtra(forms);
  }
  AddKeywords(entry, keywords);
  // Until the namesakes are found, the entry keeps the low half of its title's hash there.
  entry.namesakes = static_cast<uint32_t>(hash);
  const auto index = static_cast<uint32_t>(part_.data.entries.size());
  const auto others = static_cast<uint32_t>(part_.lines - 1 - index);
  if (others != (part_.lineGaps.empty() ? 0 : part_.lineGaps.back().before)) {
    part_.lineGaps.push_back({index, others});
  }
  if ((part_.data.entries.size() + 1) * sizeof(CatalogEntry) > entryPagesPrepared_) {
    PrepareEntryPages();
  }
  part_.data.entries.push_back(entry);
}

void CatalogBuilder::PartParser::PrepareEntryPages() {
  auto& entries = part_.data.entries;
  const size_t reserved = entries.capacity() * sizeof(CatalogEntry);
  if (entries.data() != entryPagesOf_) {  // a new array: the pages written so far are small
    entryPagesOf_ = entries.data();
    entryPagesPrepared_ = (entries.size() * sizeof(CatalogEntry) + kHugePageBytes - 1) /
                          kHugePageBytes * kHugePageBytes;
    if ((entries.size() + 1) * sizeof(CatalogEntry) <= entryPagesPrepared_) return;
  }
  const size_t from = entryPagesPrepared_;
  entryPagesPrepared_ += kHugePageBytes;
  // The entries so far, the one being added among them, in proportion to the part's bytes.
  const double expected = forecast_.Whole(static_cast<double>(entries.size() + 1));
  if (expected * sizeof(CatalogEntry) >= static_cast<double>(from + kHugePageBytes)) {
    UseHugePages(entries.data(), reserved, from, from + kHugePageBytes);
  }
}

uint32_t CatalogBuilder::PartParser::NewExtra(uint32_t titleForms) {
  part_.data.extras.push_back({titleForms, 0, 0});
  return static_cast<uint32_t>(part_.data.extras.size() - 1);
}

void CatalogBuilder::PartParser::AddKeywords(CatalogEntry& entry, std::string_view text) {
  CatalogPart& c = part_.data;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view keyword = Trim(text.substr(0, comma));
    if (!keyword.empty()) {
      if (entry.extra == kNoIndex) entry.extra = NewExtra(kNoIndex);
      EntryExtra& extra = c.extras[entry.extra];
      if (extra.keywordCount == 0) extra.firstKeyword = static_cast<uint32_t>(c.keywords.size());
      ++extra.keywordCount;
      Keyword k;
      k.size = static_cast<uint32_t>(keyword.size());
      c.longestText = std::max(c.longestText, k.size);
      if (IsPlain(keyword)) {
        k.bytes = c.arena.Store(keyword);
      } else {
        k.forms = AddForms(keyword);
      }
      c.keywords.push_back(k);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

uint32_t CatalogBuilder::PartParser::AddForms(std::string_view text) {
  folder_.Fold(text);
  std::vector<char32_t, ArrayAllocator<char32_t>>& chars = part_.data.formChars;
  // Room for as many characters as the part's lines so far promise, once they are enough of
  // it (a 64th) to promise anything, when they do not fit: doubling the array would copy it
  // again and again, a large share of the loading time for titles beyond ASCII, and leave it
  // up to twice as large as needed. A part whose lines break the promise still grows, twice as
  // large.
  const size_t needed = chars.size() + folder_.Chars();
  if (needed > chars.capacity() && forecast_.MoreToCome() &&
      forecast_.readBytes >= forecast_.partBytes / 64) {
    const double promised = forecast_.Whole(static_cast<double>(needed)) * 1.25;
    // No more than two characters a byte of what is left (a form each), but for the rare
    // compatibility characters that unfold into several.
    const double most =
        static_cast<double>(needed) + 2.0 * static_cast<double>(forecast_.BytesToCome());
    try {
      chars.reserve(std::max(2 * needed, static_cast<size_t>(std::min(promised, most))));
    } catch (const std::bad_alloc&) {
      // Room asked ahead only: where the system refuses that much at once, the characters
      // still grow as they come.
    }
  }
  return folder_.AppendTo(part_.data);
}

uint32_t CatalogBuilder::PartParser::PlaceOf(std::string_view location, std::string_view category) {
  std::string_view spelled = location;
  // Only fields that are views into the line itself are spelled by the bytes between them.
  const bool contiguous = fieldsInLine_;
  SpelledPlace* slot = nullptr;
  uint64_t hash = 0;
  if (contiguous) {
    spelled = std::string_view(
        location.data(), static_cast<size_t>(category.data() + category.size() - location.data()));
    hash = FastHash(spelled);
    slot = FindSpelled(spelled, hash);
    if (slot->place != kNoIndex) return slot->place;
  }
  const uint32_t locationId = Intern(locationIds_, part_.locations, location);
  const uint32_t categoryId = Intern(categoryIds_, part_.categories, category);
  const uint64_t key = uint64_t{locationId} << 32 | categoryId;
  auto [it, added] = placeIds_.emplace(key, static_cast<uint32_t>(part_.places.size()));
  if (added) part_.places.push_back({locationId, categoryId});
  if (contiguous) {
    *slot = {hash, spelledBytes_.size(), spelled.size(), it->second};
    spelledBytes_.append(spelled);
    if (2 * ++spelledCount_ > spelledPlaces_.size()) GrowSpelled();
  }
  return it->second;
}

SpelledPlace* CatalogBuilder::PartParser::FindSpelled(std::string_view spelled, uint64_t hash) {
  const size_t mask = spelledPlaces_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    SpelledPlace& slot = spelledPlaces_[i];
    if (slot.place == kNoIndex) return &slot;
    if (slot.hash == hash && slot.size == spelled.size() &&
        std::memcmp(spelledBytes_.data() + slot.offset, spelled.data(), spelled.size()) == 0) {
      return &slot;
    }
  }
}

void CatalogBuilder::PartParser::GrowSpelled() {
  std::vector<SpelledPlace> old(spelledPlaces_.size() * 2);
  old.swap(spelledPlaces_);
  const size_t mask = spelledPlaces_.size() - 1;
  for (const SpelledPlace& slot : old) {
    if (slot.place == kNoIndex) continue;
    size_t i = slot.hash & mask;
    while (spelledPlaces_[i].place != kNoIndex) i = (i + 1) & mask;
    spelledPlaces_[i] = slot;
  }
}

uint32_t CatalogBuilder::PartParser::Intern(NameIds& ids, std::vector<std::string>& names,
                                            std::string_view name) {
  if (auto it = ids.find(name); it != ids.end()) return it->second;
  const auto id = static_cast<uint32_t>(names.size());
  names.emplace_back(name);
  ids.emplace(std::string(name), id);
  return id;
}

}  // namespace tyrt
