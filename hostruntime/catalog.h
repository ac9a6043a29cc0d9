// A palette catalog: the immutable list of entries that searches run over.
#ifndef HOSTRUNTIME_CATALOG_H
#define HOSTRUNTIME_CATALOG_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arena.h"
#include "folded_text.h"
#include "page_memory.h"

namespace tyrt {

enum class EntryKind : uint8_t { kControl = 0, kFunction = 1 };

inline constexpr uint32_t kNoIndex = UINT32_MAX;

// A catalog text beyond plain ASCII, folded once when the catalog is read. Plain ASCII texts
// (printable characters, no run of blanks) are matched in place instead. Its characters, with
// their word classes in the top two bits (PackClasses), are in its part's `formChars`.
struct FoldedForms {
  uint32_t folded = 0;  // where in formChars
  uint32_t foldedSize = 0;
  uint32_t loose = 0;  // without accents; no characters when the same as the folded ones
  uint32_t looseSize = 0;
  uint64_t foldedMask = 0;
  uint64_t looseMask = 0;
};

// A keyword, as the matcher reads it.
struct Keyword {
  const char* bytes = nullptr;  // plain ASCII, in its part's arena; null when `forms` is used
  uint32_t forms = kNoIndex;    // index into its part's forms
  uint32_t size = 0;            // bytes
};

// One entry. 32 bytes, so that a scan over a million of them stays in few cache lines.
struct CatalogEntry {
  const char* title = nullptr;    // UTF-8, in its part's arena, not terminated
  uint64_t mask = 0;              // the letter mask of the folded title
  uint32_t place = 0;             // index into Catalog::places
  uint32_t namesakes = kNoIndex;  // its set of namesakes, kNoIndex when its title is its own
  uint32_t extra = kNoIndex;      // index into its part's extras
  uint16_t titleSize = 0;         // bytes
  EntryKind kind = EntryKind::kControl;
  bool plain = true;  // the title is plain ASCII, matched in place
};
static_assert(sizeof(CatalogEntry) == 32);

// What only some entries have: a title beyond plain ASCII, keywords.
struct EntryExtra {
  uint32_t titleForms = kNoIndex;
  uint32_t firstKeyword = 0;
  uint32_t keywordCount = 0;
};

// A location and a category, shared by the entries that have both.
struct Place {
  uint32_t location = 0;
  uint32_t category = 0;
};

// A run of entries, in catalog order, with what only some of them have. A catalog read by
// several threads keeps each thread's part as it was read, so that no entry is copied.
struct CatalogPart {
  uint32_t first = 0;  // the catalog index of entries[0]
  // An entry's `extra` indexes this part's extras, and an extra's `titleForms` and
  // `firstKeyword` this part's forms and keywords.
  std::vector<CatalogEntry, ArrayAllocator<CatalogEntry>> entries;
  std::vector<EntryExtra, ArrayAllocator<EntryExtra>> extras;
  std::vector<FoldedForms, ArrayAllocator<FoldedForms>> forms;
  std::vector<char32_t, ArrayAllocator<char32_t>> formChars;
  std::vector<Keyword, ArrayAllocator<Keyword>> keywords;  // `forms` indexes this part's forms
  Arena arena;                                             // the bytes of its titles and keywords
  // The most characters any of its titles and keywords has as the matcher reads it: what a
  // scorer's room for a text's words is made for before a search.
  uint32_t longestText = 0;

  std::u32string_view Folded(const FoldedForms& f) const {
    return std::u32string_view(formChars.data() + f.folded, f.foldedSize);
  }
  std::u32string_view Loose(const FoldedForms& f) const {
    return std::u32string_view(formChars.data() + f.loose, f.looseSize);
  }
};

struct Catalog {
  // In catalog order. Shared, so that a list that grows (a list of lines as it is read) makes
  // each larger snapshot without copying the parts it already has; never changed once the
  // catalog is in use.
  std::vector<std::shared_ptr<CatalogPart>> parts;
  std::vector<Place> places;
  // Delivered as they stand: NUL-terminated UTF-16.
  std::vector<std::u16string> locations;
  std::vector<std::u16string> categories;
  std::vector<uint8_t> hiddenCategories;  // per category: the catalog hides it
  // Per set of namesakes (entries of one kind and title, at least two): how many entries it
  // has, and how many of them are not hidden.
  std::vector<uint32_t> namesakeSizes;
  std::vector<uint32_t> namesakeVisibleSizes;
  // A list of lines: an entry's location is its number in the list, from 1.
  bool numbered = false;

  size_t size() const {
    return parts.empty() ? 0 : parts.back()->first + parts.back()->entries.size();
  }
  // Which part holds the entry of catalog index `index`.
  size_t PartIndexOf(uint32_t index) const {
    // A file's catalog has a part a thread, a list of lines one a read: many, so halved.
    size_t low = 0, high = parts.size() - 1;
    while (low < high) {
      const size_t middle = (low + high + 1) / 2;
      if (parts[middle]->first > index) {
        high = middle - 1;
      } else {
        low = middle;
      }
    }
    return low;
  }
  const CatalogPart& PartOf(uint32_t index) const { return *parts[PartIndexOf(index)]; }
  const CatalogEntry& Entry(uint32_t index) const {
    const CatalogPart& part = PartOf(index);
    return part.entries[index - part.first];
  }
  CatalogEntry& MutableEntry(uint32_t index) {
    CatalogPart& part = *parts[PartIndexOf(index)];
    return part.entries[index - part.first];
  }
  std::string_view TitleOf(const CatalogEntry& entry) const {
    return std::string_view(entry.title, entry.titleSize);
  }
  bool IsHidden(const CatalogEntry& entry) const {
    return hiddenCategories[places[entry.place].category] != 0;
  }
  uint32_t LongestText() const {
    uint32_t longest = 0;
    for (const auto& part : parts) longest = std::max(longest, part->longestText);
    return longest;
  }
};

// Why a catalog text was refused: the line (1-based; 0 for the file as a whole) and the reason.
struct CatalogError {
  size_t line = 0;
  std::string reason;
};

// The longest line a catalog may have, in bytes, without its line break.
inline constexpr size_t kMaxCatalogLineBytes = 4096;

// Reads a catalog line by line, in one part or in several that threads read at once: part p
// holds the lines after those of part p - 1, and each part is fed by one thread at a time.
class CatalogBuilder {
 public:
  // `expectedBytes`: the size of the whole text, when known, to reserve space once.
  explicit CatalogBuilder(size_t parts = 1, size_t expectedBytes = 0);
  ~CatalogBuilder();
  CatalogBuilder(const CatalogBuilder&) = delete;
  CatalogBuilder& operator=(const CatalogBuilder&) = delete;

  // How many bytes `part` is expected to hold, instead of its share of `expectedBytes`: before
  // its first line, or later, when its share changes, by the thread that feeds it.
  void ExpectPartBytes(size_t part, size_t bytes);
  // Adds the next line of `part`, without its line break. Returns the reason the line is
  // refused, or an empty string; a part that refused a line takes no more.
  std::string AddLine(size_t part, std::string_view line);
  // Whether `part` refused a line.
  bool Refused(size_t part) const;
  // The parts, numbered as they were fed, in the order of their lines in the text; parts left
  // out are dropped. Once every part is read, before Finish; without it, parts follow their
  // numbers.
  void ArrangeParts(const std::vector<size_t>& order);
  // The catalog, or the first error in line order: a refused line, or an entry before it that
  // repeats an earlier one.
  std::variant<std::unique_ptr<Catalog>, CatalogError> Finish();

 private:
  struct Part;
  class PartParser;
  struct Slot {
    std::unique_ptr<Part> part;
    std::unique_ptr<PartParser> parser;
  };
  // Locations, categories and places numbered across the first `usedParts` parts, their
  // entries' places renumbered so, and the parts moved into `catalog` in order.
  void JoinParts(Catalog& catalog, size_t usedParts, unsigned threads);

  std::vector<Slot> parts_;
  std::vector<size_t> partBytes_;  // per part
};

// Reads a catalog from the UTF-8 text of a catalog file.
std::variant<std::unique_ptr<Catalog>, CatalogError> ParseCatalog(std::string_view text);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_H
