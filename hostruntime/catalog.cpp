#include "catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "utf8/utf8.h"

namespace tyrt {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kMaxQuotedBytes = 40;
constexpr size_t kMaxFields = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// `s` in double quotes for a message, cut at a character boundary when long.
std::string Quote(std::string_view s) {
  if (s.size() <= kMaxQuotedBytes) return "\"" + std::string(s) + "\"";
  return "\"" + std::string(s.substr(0, typs::utf8::PrefixLength(s, kMaxQuotedBytes))) + "...\"";
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string text;
  text.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      text.push_back(byte);
      ++i;
      continue;
    }
    const typs::utf8::Decoded decoded = typs::utf8::Decode(utf8, i);
    const char32_t c = decoded.ok() ? decoded.code_point : U'\uFFFD';
    i += decoded.ok() ? decoded.length : 1;
    if (c > 0xFFFF) {
      text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
  }
  return text;
}

// Plain ASCII texts are matched in place: printable characters only, no run of blanks (which
// folding would merge), so that folding is lowering letters and nothing else.
bool IsPlain(std::string_view text) {
  char previous = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || (c == ' ' && previous == ' ')) return false;
    previous = c;
  }
  return true;
}

// True when every byte is printable ASCII (blank to tilde): the line needs no further check.
// Eight bytes at a time; a false alarm only sends the line to the exact check.
bool IsPrintableAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    const uint64_t below = (x - 0x20 * kOnes) & ~x & kHighs;  // a byte below 0x20
    const uint64_t above = (x + kOnes) | x;                   // a byte of 0x7F or more
    if ((below | (above & kHighs)) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

uint64_t PlainMask(std::string_view text) {
  uint64_t mask = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= '0' && byte <= '9') {
      mask |= uint64_t{1} << (26 + byte - '0');
    } else if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
      mask |= uint64_t{1} << ((byte | 0x20) - 'a');
    }
  }
  return mask;
}

bool AsciiEqualsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool HasEmptySegment(std::string_view location) {
  while (true) {
    const size_t slash = location.find('/');
    if (Trim(location.substr(0, slash)).empty()) return true;
    if (slash == std::string_view::npos) return false;
    location.remove_prefix(slash + 1);
  }
}

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using NameIds = std::unordered_map<std::string, uint32_t, TransparentHash, std::equal_to<>>;

}  // namespace

// One part of a catalog text: the entries of a run of its lines, with everything numbered within
// the part. Parts are read at once by several threads and joined in order.
struct CatalogBuilder::Part {
  std::vector<CatalogEntry> entries;  // `place` and `extra` index this part's tables
  std::vector<EntryExtra> extras;
  std::vector<FoldedForms> forms;
  std::vector<Keyword> keywords;  // `forms` index this part's forms
  Arena arena;
  std::vector<uint64_t> titleHashes;  // per entry
  std::vector<uint32_t> lineOf;       // per entry, its line within the part
  std::vector<std::string> locations;
  std::vector<std::string> categories;
  std::vector<Place> places;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  size_t lines = 0;
  std::optional<CatalogError> error;  // the refused line, numbered within the part
};

class CatalogBuilder::PartParser {
 public:
  PartParser(Part& part, bool first, size_t expectedBytes) : part_(part), first_(first) {
    // Lines of real catalogs take 40 bytes or more; reserving for shorter ones costs address
    // space only, as untouched pages are never resident.
    const size_t expectedEntries = expectedBytes / 24 + 16;
    part_.entries.reserve(expectedEntries);
    part_.lineOf.reserve(expectedEntries);
    part_.titleHashes.reserve(expectedEntries);
  }

  std::string AddLine(std::string_view line) {
    const size_t number = ++part_.lines;
    if (first_ && number == 1 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxCatalogLineBytes) {
      return "line longer than " + std::to_string(kMaxCatalogLineBytes) + " bytes";
    }
    if (!IsPrintableAscii(line)) {
      bool beyondAscii = false;
      size_t control = std::string_view::npos;
      for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        beyondAscii |= c >= 0x80;
        if (((c < 0x20 && c != '\t') || c == 0x7F) && control == std::string_view::npos) {
          control = i;
        }
      }
      if (beyondAscii) {
        if (std::optional<typs::utf8::Error> bad = typs::utf8::FindError(line)) {
          return "invalid UTF-8 at byte " + std::to_string(bad->offset + 1);
        }
      }
      if (control != std::string_view::npos) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[control]));
        return std::string("control character ") + code + " at byte " + std::to_string(control + 1);
      }
    }
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') return {};
    if (std::string reason = SplitFields(content); !reason.empty()) return reason;
    return AddRecord();
  }

 private:
  // Splits the line at unescaped '|' and resolves the escapes "\|" and "\\"; fields are
  // trimmed. Returns the reason when the line holds another escape.
  std::string SplitFields(std::string_view line) {
    fields_.clear();
    fieldCount_ = 0;
    if (line.find('\\') == std::string_view::npos) {
      while (true) {
        const size_t bar = line.find('|');
        AddField(Trim(line.substr(0, bar)));
        if (bar == std::string_view::npos) return {};
        line.remove_prefix(bar + 1);
      }
    }
    for (std::string& s : unescaped_) s.clear();
    size_t field = 0;
    const auto current = [&]() -> std::string& {
      if (unescaped_.size() <= field) unescaped_.resize(field + 1);
      return unescaped_[field];
    };
    current();
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '|') {
        ++field;
        current();
      } else if (c == '\\') {
        if (i + 1 == line.size()) return "backslash at the end of the line";
        const char next = line[i + 1];
        if (next != '|' && next != '\\') {
          size_t length = 1;
          while (i + 1 + length < line.size() &&
                 (static_cast<unsigned char>(line[i + 1 + length]) & 0xC0) == 0x80) {
            ++length;
          }
          return "unknown escape " + Quote(line.substr(i, 1 + length)) +
                 " (only \\| and \\\\ are escapes)";
        }
        current().push_back(next);
        ++i;
      } else {
        current().push_back(c);
      }
    }
    for (size_t f = 0; f <= field; ++f) AddField(Trim(unescaped_[f]));
    return {};
  }

  void AddField(std::string_view field) {
    ++fieldCount_;
    if (fields_.size() <= kMaxFields) fields_.push_back(field);
  }

  std::string_view Field(size_t i) const {
    return i < fields_.size() ? fields_[i] : std::string_view();
  }

  std::string AddRecord() {
    const std::string_view kind = Field(0);
    if (AsciiEqualsLower(kind, "hide")) {
      if (Field(1).empty()) return "missing category";
      if (fieldCount_ > 2) return "too many fields (hide takes one category)";
      part_.hiddenNames.emplace(Field(1));
      return {};
    }
    EntryKind entryKind;
    if (AsciiEqualsLower(kind, "control")) {
      entryKind = EntryKind::kControl;
    } else if (AsciiEqualsLower(kind, "function")) {
      entryKind = EntryKind::kFunction;
    } else if (kind.empty()) {
      return "missing kind (expected control, function or hide)";
    } else {
      return "unknown kind " + Quote(kind) + " (expected control, function or hide)";
    }
    const std::string_view title = Field(1);
    const std::string_view location = Field(2);
    const std::string_view category = Field(3);
    if (title.empty()) return "missing title";
    if (location.empty()) return "missing location";
    if (category.empty()) return "missing category";
    if (fieldCount_ > kMaxFields) return "too many fields (at most 5)";
    if (HasEmptySegment(location)) return "empty segment in location " + Quote(location);

    CatalogEntry entry;
    entry.kind = entryKind;
    entry.titleSize = static_cast<uint16_t>(title.size());
    entry.place = PlaceOf(location, category);

    // Namesakes are found once every line is read (GroupNamesakes).
    entry.title = part_.arena.Store(title);
    part_.titleHashes.push_back(TitleHash(entryKind, title));
    entry.plain = IsPlain(title);
    if (entry.plain) {
      entry.mask = PlainMask(title);
    } else {
      const uint32_t forms = AddForms(title);
      entry.mask = LetterMask(part_.forms[forms].folded);
      entry.extra = NewExtra(forms);
    }
    AddKeywords(entry);
    part_.entries.push_back(entry);
    part_.lineOf.push_back(static_cast<uint32_t>(part_.lines));
    return {};
  }

  uint32_t NewExtra(uint32_t titleForms) {
    part_.extras.push_back({titleForms, 0, 0});
    return static_cast<uint32_t>(part_.extras.size() - 1);
  }

  void AddKeywords(CatalogEntry& entry) {
    std::string_view text = Field(4);
    Part& c = part_;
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
        if (IsPlain(keyword)) {
          k.bytes = c.arena.Store(keyword);
          k.mask = PlainMask(keyword);
        } else {
          k.forms = AddForms(keyword);
          k.mask = LetterMask(c.forms[k.forms].folded);
        }
        c.keywords.push_back(k);
      }
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  }

  uint32_t AddForms(std::string_view text) {
    FoldedForms forms;
    forms.folded = FoldText(ToUtf16(text));
    forms.loose = StripAccents(forms.folded);
    forms.looseMask = LetterMask(forms.loose);
    forms.folded.source.clear();  // only positions need them, and those fold afresh
    forms.folded.source.shrink_to_fit();
    if (forms.loose.text == forms.folded.text) {
      forms.loose = FoldedText();
    } else {
      forms.loose.source.clear();
      forms.loose.source.shrink_to_fit();
    }
    part_.forms.push_back(std::move(forms));
    return static_cast<uint32_t>(part_.forms.size() - 1);
  }

  // The place of a location and a category. Lines of one place usually spell it alike, so the
  // text of both fields together is looked up first, in one step.
  uint32_t PlaceOf(std::string_view location, std::string_view category) {
    std::string_view spelled = location;
    const bool contiguous = location.data() + location.size() <= category.data();
    if (contiguous) {
      spelled = std::string_view(
          location.data(),
          static_cast<size_t>(category.data() + category.size() - location.data()));
      if (auto it = spelledPlaces_.find(spelled); it != spelledPlaces_.end()) return it->second;
    }
    const uint32_t locationId = Intern(locationIds_, part_.locations, location);
    const uint32_t categoryId = Intern(categoryIds_, part_.categories, category);
    const uint64_t key = uint64_t{locationId} << 32 | categoryId;
    auto [it, added] = placeIds_.emplace(key, static_cast<uint32_t>(part_.places.size()));
    if (added) part_.places.push_back({locationId, categoryId});
    if (contiguous) spelledPlaces_.emplace(std::string(spelled), it->second);
    return it->second;
  }

  static uint32_t Intern(NameIds& ids, std::vector<std::string>& names, std::string_view name) {
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    const auto id = static_cast<uint32_t>(names.size());
    names.emplace_back(name);
    ids.emplace(std::string(name), id);
    return id;
  }

  static size_t TitleHash(EntryKind kind, std::string_view title) {
    return std::hash<std::string_view>()(title) ^ (static_cast<size_t>(kind) * 0x9E3779B97F4A7C15u);
  }

  Part& part_;
  const bool first_;
  std::vector<std::string_view> fields_;
  size_t fieldCount_ = 0;
  std::vector<std::string> unescaped_;
  NameIds locationIds_;
  NameIds categoryIds_;
  NameIds spelledPlaces_;
  std::unordered_map<uint64_t, uint32_t> placeIds_;
};

namespace {

// Sets the entries' namesakes, and finds the first entry that repeats the kind, title and
// location of an earlier one. The entries are split by hash into parts small enough for a
// table that stays in cache: at a million entries a single table would miss the cache on
// nearly every line.
std::optional<CatalogError> GroupNamesakes(Catalog& c, std::vector<uint64_t>& titleHashes,
                                           std::vector<uint32_t>& lineOf) {
  const size_t count = c.entries.size();
  unsigned bits = 0;
  while (bits < 12 && (count >> bits) > 1024) ++bits;
  const size_t parts = size_t{1} << bits;
  struct Item {
    uint32_t hash;  // the low half; the part stands for the top bits
    uint32_t entry;
  };
  std::vector<uint32_t> starts(parts + 1, 0);
  const auto partOf = [&](uint64_t hash) { return bits == 0 ? 0 : hash >> (64 - bits); };
  for (uint64_t hash : titleHashes) ++starts[partOf(hash) + 1];
  for (size_t p = 0; p < parts; ++p) starts[p + 1] += starts[p];
  std::vector<Item> items(count);
  {
    std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < count; ++i) {
      const uint64_t hash = titleHashes[i];
      items[fill[partOf(hash)]++] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(i)};
    }
  }
  std::vector<uint64_t>().swap(titleHashes);

  std::vector<uint32_t> slots;
  for (size_t p = 0; p < parts; ++p) {
    const uint32_t begin = starts[p];
    const uint32_t end = starts[p + 1];
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(end - begin)) size *= 2;
    slots.assign(size, kNoIndex);
    const size_t mask = size - 1;
    for (uint32_t k = begin; k < end; ++k) {
      const Item& item = items[k];
      CatalogEntry& entry = c.entries[item.entry];
      for (size_t i = item.hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == kNoIndex) {
          slots[i] = k;
          break;
        }
        const Item& other = items[slots[i]];
        if (other.hash != item.hash) continue;
        CatalogEntry& first = c.entries[other.entry];
        if (first.kind != entry.kind || c.TitleOf(first) != c.TitleOf(entry)) continue;
        if (first.namesakes == kNoIndex) {
          first.namesakes = static_cast<uint32_t>(c.namesakeSizes.size());
          c.namesakeSizes.push_back(1);
        }
        entry.namesakes = first.namesakes;
        ++c.namesakeSizes[entry.namesakes];
        break;
      }
    }
  }
  std::vector<Item>().swap(items);

  // Among namesakes, one location may occur only once.
  struct Seen {
    uint32_t namesakes;
    uint32_t location;
    uint32_t line;
  };
  std::vector<Seen> seen;
  for (size_t i = 0; i < count; ++i) {
    const CatalogEntry& entry = c.entries[i];
    if (entry.namesakes != kNoIndex) {
      seen.push_back({entry.namesakes, c.places[entry.place].location, lineOf[i]});
    }
  }
  std::vector<uint32_t>().swap(lineOf);
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
    return std::tie(a.namesakes, a.location, a.line) < std::tie(b.namesakes, b.location, b.line);
  });
  // In each run of one location, sorted by line, the second entry is the first repeat.
  std::optional<CatalogError> first;
  for (size_t run = 0, end = 0; run < seen.size(); run = end) {
    end = run + 1;
    while (end < seen.size() && seen[end].namesakes == seen[run].namesakes &&
           seen[end].location == seen[run].location) {
      ++end;
    }
    if (end - run > 1 && (!first || seen[run + 1].line < first->line)) {
      first = CatalogError{seen[run + 1].line,
                           "repeats the entry of line " + std::to_string(seen[run].line)};
    }
  }
  return first;
}

}  // namespace

CatalogBuilder::CatalogBuilder(size_t parts, size_t expectedBytes) {
  parts_.resize(std::max<size_t>(parts, 1));
  for (size_t p = 0; p < parts_.size(); ++p) {
    parts_[p].part = std::make_unique<Part>();
    parts_[p].parser =
        std::make_unique<PartParser>(*parts_[p].part, p == 0, expectedBytes / parts_.size());
  }
}

CatalogBuilder::~CatalogBuilder() = default;

std::string CatalogBuilder::AddLine(size_t part, std::string_view line) {
  Slot& slot = parts_[part];
  if (slot.part->error) return slot.part->error->reason;
  std::string reason = slot.parser->AddLine(line);
  if (!reason.empty()) slot.part->error = CatalogError{slot.part->lines, reason};
  return reason;
}

size_t CatalogBuilder::lineNumber(size_t part) const { return parts_[part].part->lines; }

std::variant<std::unique_ptr<Catalog>, CatalogError> CatalogBuilder::Finish() {
  auto catalog = std::make_unique<Catalog>();
  Catalog& c = *catalog;
  // The parts up to the first that was refused; lines numbered across parts.
  size_t usedParts = 0;
  size_t entries = 0;
  std::optional<CatalogError> lineError;
  for (size_t lineBase = 0; usedParts < parts_.size() && !lineError; ++usedParts) {
    const Part& part = *parts_[usedParts].part;
    entries += part.entries.size();
    if (part.error) lineError = CatalogError{lineBase + part.error->line, part.error->reason};
    lineBase += part.lines;
  }
  c.entries.reserve(entries);
  std::vector<uint64_t> titleHashes;
  titleHashes.reserve(entries);
  std::vector<uint32_t> lineOf;
  lineOf.reserve(entries);
  NameIds locationIds;
  NameIds categoryIds;
  std::unordered_map<uint64_t, uint32_t> placeIds;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  size_t lineBase = 0;
  for (size_t p = 0; p < usedParts; ++p) {
    Part& part = *parts_[p].part;
    parts_[p].parser.reset();
    const auto intern = [](NameIds& ids, std::vector<std::u16string>& texts,
                           const std::string& name) {
      auto [it, added] = ids.emplace(name, static_cast<uint32_t>(texts.size()));
      if (added) texts.push_back(ToUtf16(name));
      return it->second;
    };
    std::vector<uint32_t> places(part.places.size());
    for (size_t i = 0; i < part.places.size(); ++i) {
      const uint32_t location =
          intern(locationIds, c.locations, part.locations[part.places[i].location]);
      const uint32_t category =
          intern(categoryIds, c.categories, part.categories[part.places[i].category]);
      auto [it, added] = placeIds.emplace(uint64_t{location} << 32 | category,
                                          static_cast<uint32_t>(c.places.size()));
      if (added) c.places.push_back({location, category});
      places[i] = it->second;
    }
    const auto formsBase = static_cast<uint32_t>(c.forms.size());
    const auto keywordsBase = static_cast<uint32_t>(c.keywords.size());
    const auto extrasBase = static_cast<uint32_t>(c.extras.size());
    for (FoldedForms& forms : part.forms) c.forms.push_back(std::move(forms));
    for (Keyword keyword : part.keywords) {
      if (keyword.forms != kNoIndex) keyword.forms += formsBase;
      c.keywords.push_back(keyword);
    }
    for (EntryExtra extra : part.extras) {
      if (extra.titleForms != kNoIndex) extra.titleForms += formsBase;
      extra.firstKeyword += keywordsBase;
      c.extras.push_back(extra);
    }
    for (CatalogEntry entry : part.entries) {
      entry.place = places[entry.place];
      if (entry.extra != kNoIndex) entry.extra += extrasBase;
      c.entries.push_back(entry);
    }
    titleHashes.insert(titleHashes.end(), part.titleHashes.begin(), part.titleHashes.end());
    for (uint32_t line : part.lineOf) lineOf.push_back(static_cast<uint32_t>(lineBase + line));
    for (const std::string& name : part.hiddenNames) hiddenNames.insert(name);
    lineBase += part.lines;
    c.arenas.push_back(std::move(part.arena));
    parts_[p].part.reset();  // its entries are copied: free them before the next part's
  }

  // An entry that repeats an earlier one is an error of its line too: the first in line order
  // is the one reported.
  if (std::optional<CatalogError> repeat = GroupNamesakes(c, titleHashes, lineOf)) {
    if (!lineError || repeat->line < lineError->line) return std::move(*repeat);
  }
  if (lineError) return std::move(*lineError);
  c.hiddenCategories.assign(c.categories.size(), 0);
  for (const auto& [name, id] : categoryIds) {
    if (hiddenNames.count(name) != 0) c.hiddenCategories[id] = 1;
  }
  c.namesakeVisibleSizes.assign(c.namesakeSizes.size(), 0);
  for (const CatalogEntry& entry : c.entries) {
    if (entry.namesakes != kNoIndex && !c.IsHidden(entry)) {
      ++c.namesakeVisibleSizes[entry.namesakes];
    }
  }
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
