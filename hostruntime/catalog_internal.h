// The catalog reader's internals, shared by its files: a part of the text as it is read, and
// the parser that reads one part's lines.
//   catalog.cpp             the builder: parts joined into one catalog, and the line numbers
//   catalog_line_grammar.cpp  the general path: a line's fields, escapes and every refusal
//   catalog_quick_path.cpp  the quick path: a plain entry line read sixteen bytes at a time
//   catalog_part_tables.cpp a part's entries, forms, keywords and places, and their room
//   catalog_namesakes.cpp   namesakes found across the parts, and repeated entries refused
#ifndef HOSTRUNTIME_CATALOG_INTERNAL_H
#define HOSTRUNTIME_CATALOG_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog.h"
#include "catalog_hash.h"
#include "catalog_text.h"
#include "folded_text.h"
#include "form_folder.h"
#include "title_buckets.h"

namespace tyrt {

inline constexpr size_t kMaxFields = 5;

// A spelling of a place met in a part: where its text is kept, and the place.
struct SpelledPlace {
  uint64_t hash = 0;
  size_t offset = 0;  // in the part's text of spellings
  size_t size = 0;
  uint32_t place = kNoIndex;  // kNoIndex: an empty slot
};

// One part of a catalog text: the entries of a run of its lines, with everything numbered within
// the part. Parts are read at once by several threads and joined in order.
struct CatalogBuilder::Part {
  CatalogPart data;      // `place` of its entries indexes `places` until the join
  TitleBuckets buckets;  // its entries, by their titles' hashes
  std::vector<std::string> locations;
  std::vector<std::string> categories;
  std::vector<Place> places;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  // Where the count of lines that are not entries (comments, blank lines, hide lines) changes:
  // from the entry `first` on, `before` such lines precede each entry. Entries' lines follow.
  struct LineGap {
    uint32_t first;
    uint32_t before;
  };
  std::vector<LineGap> lineGaps;
  size_t lines = 0;
  std::optional<CatalogError> error;  // the refused line, numbered within the part
};

// What a catalog line holds, as a reader of lines gives it: its fields are views into the line
// or into the reader's own text, valid until its next line.
struct CatalogLine {
  enum What : uint8_t { kNothing, kEntry, kHide } what = kNothing;  // kNothing: a comment, blank
  EntryKind kind = EntryKind::kControl;
  std::string_view title;
  std::string_view location;
  std::string_view category;  // also the category a hide line hides
  std::string_view keywords;
  bool operator==(const CatalogLine&) const = default;
};

// The line of nearly every catalog, taken in one pass: printable characters (valid UTF-8)
// without escapes, an entry of four or five fields that every rule accepts. For any other line,
// Read returns false, which the general path then reads or refuses; for a line it takes, it
// gives what the general path would.
class QuickLine {
 public:
  bool Read(std::string_view line, CatalogLine& read);
  // Of the line last taken: some byte is beyond ASCII; the title holds two blanks in a row.
  bool beyondAscii() const { return beyondAscii_; }
  bool titleBlankRun() const { return titleBlankRun_; }

 private:
  // Whether `field` is `name` (lower-case letters, seven or eight of them) in any case.
  static bool IsKindName(std::string_view field, std::string_view name);

  // Per 16-byte block of a line read in one pass: its slashes, and its blanks that follow a blank.
  uint16_t slashes_[kMaxCatalogLineBytes / 16 + 1];
  uint16_t blankPairs_[kMaxCatalogLineBytes / 16 + 1];
  bool beyondAscii_ = false;
  bool titleBlankRun_ = false;
};

// The general path: any line, without its line break, byte order mark and CR, and no longer
// than kMaxCatalogLineBytes. Returns the reason the line is refused, or an empty string.
class LineGrammar {
 public:
  std::string Read(std::string_view line, CatalogLine& read);
  // Of the line last read: no escapes (the fields are views into the line); every byte is
  // printable ASCII.
  bool fieldsInLine() const { return fieldsInLine_; }
  bool printable() const { return printable_; }

 private:
  // Splits the line at unescaped '|' and resolves the escapes "\|" and "\\"; fields are
  // trimmed. Returns the reason when the line holds another escape.
  std::string SplitFields(std::string_view line);
  void AddField(std::string_view field);
  std::string_view Field(size_t i) const;
  std::string ReadRecord(CatalogLine& read);

  std::vector<std::string_view> fields_;
  size_t fieldCount_ = 0;
  std::vector<std::string> unescaped_;
  bool fieldsInLine_ = true;
  bool printable_ = false;
};

// What the lines of a part read so far promise of the whole part: what they hold grows in
// proportion to their bytes. Room reserved on this promise is never touched where it is not
// used; where the lines break it, the tables still grow as they come.
struct PartForecast {
  size_t partBytes = 0;  // the part's share of the text; 0 when unknown
  size_t readBytes = 0;  // the part's lines so far, with their line breaks

  // Whether more of the part is to come than has been read.
  bool MoreToCome() const { return partBytes > readBytes; }
  // `soFar` of anything, in proportion to the whole part; only while MoreToCome().
  double Whole(double soFar) const {
    return soFar * static_cast<double>(partBytes) / static_cast<double>(readBytes);
  }
  size_t BytesToCome() const { return partBytes - readBytes; }
};

class CatalogBuilder::PartParser {
 public:
  PartParser(Part& part, bool first, size_t expectedBytes);

  // The part's share of the text has changed: what is reserved from now on keeps to it.
  void ExpectBytes(size_t bytes);

  // Reads the part's next line: the reason it is refused, or an empty string.
  std::string AddLine(std::string_view line);

 private:
  void AddEntry(EntryKind entryKind, std::string_view title, std::string_view location,
                std::string_view category, std::string_view keywords);

  // The entries take huge pages, one ahead of them at a time, where the part's lines read so far
  // promise to fill it: a huge page costs one fault where its small pages cost 512, but one left
  // mostly empty costs memory (until Finish gives back what is unused).
  void PrepareEntryPages();

  uint32_t NewExtra(uint32_t titleForms);

  void AddKeywords(CatalogEntry& entry, std::string_view text);

  uint32_t AddForms(std::string_view text);

  // The place of a location and a category. Lines of one place usually spell it alike, so the
  // text of both fields together is looked up first, in one step.
  uint32_t PlaceOf(std::string_view location, std::string_view category);

  // The slot of `spelled` in spelledPlaces_: its own, or the empty one where it belongs.
  SpelledPlace* FindSpelled(std::string_view spelled, uint64_t hash);

  void GrowSpelled();

  static uint32_t Intern(NameIds& ids, std::vector<std::string>& names, std::string_view name);

  Part& part_;
  QuickLine quick_;
  LineGrammar grammar_;
  const bool first_;
  FormFolder folder_;
  PartForecast forecast_;
  const CatalogEntry* entryPagesOf_ = nullptr;  // the array entryPagesPrepared_ is about
  size_t entryPagesPrepared_ = 0;               // bytes of it whose pages are decided
  bool titleRunKnown_ = false;                  // titleBlankRun_ tells of the title being added
  bool titleBlankRun_ = false;
  bool fieldsInLine_ = true;    // no escapes: the fields are views into the line
  bool linePrintable_ = false;  // every byte of the line is printable ASCII
  NameIds locationIds_;
  NameIds categoryIds_;
  // The places of the spellings met so far, by the text from a location's start to its
  // category's end: an open table looked up on every line, so flat, its texts in one string.
  std::vector<SpelledPlace> spelledPlaces_ = std::vector<SpelledPlace>(64);
  std::string spelledBytes_;
  size_t spelledCount_ = 0;
  std::unordered_map<uint64_t, uint32_t> placeIds_;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_INTERNAL_H
