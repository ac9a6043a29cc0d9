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

class CatalogBuilder::Impl {
 public:
  explicit Impl(size_t expectedBytes) : catalog_(std::make_unique<Catalog>()) {
    // Lines of real catalogs take 40 bytes or more; reserving for shorter ones costs address
    // space only, as untouched pages are never resident.
    const size_t expectedEntries = expectedBytes / 24 + 16;
    catalog_->entries.reserve(expectedEntries);
    lineOf_.reserve(expectedEntries);
    titleHashes_.reserve(expectedEntries);
  }

  std::string AddLine(std::string_view line) {
    ++lineNumber_;
    if (lineNumber_ == 1 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxCatalogLineBytes) {
      return "line longer than " + std::to_string(kMaxCatalogLineBytes) + " bytes";
    }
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
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') return {};
    if (std::string reason = SplitFields(content); !reason.empty()) return reason;
    return AddRecord();
  }

  size_t lineNumber() const { return lineNumber_; }

  std::variant<std::unique_ptr<Catalog>, CatalogError> Finish(
      std::optional<CatalogError> lineError) {
    // An entry that repeats an earlier one is an error of its line too: the first in line
    // order is the one reported.
    if (std::optional<CatalogError> repeat = GroupNamesakes()) {
      if (!lineError || repeat->line < lineError->line) return std::move(*repeat);
    }
    if (lineError) return std::move(*lineError);
    Catalog& c = *catalog_;
    c.hiddenCategories.assign(c.categories.size(), 0);
    for (const auto& [name, id] : categoryIds_) {
      if (hiddenNames_.count(name) != 0) c.hiddenCategories[id] = 1;
    }
    c.namesakeVisibleSizes.assign(c.namesakeSizes.size(), 0);
    for (const CatalogEntry& entry : c.entries) {
      if (entry.namesakes != kNoIndex && !c.IsHidden(entry)) {
        ++c.namesakeVisibleSizes[entry.namesakes];
      }
    }
    return std::move(catalog_);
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
      hiddenNames_.emplace(Field(1));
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

    Catalog& c = *catalog_;
    CatalogEntry entry;
    entry.kind = entryKind;
    entry.titleSize = static_cast<uint16_t>(title.size());
    const uint32_t locationId = Intern(locationIds_, c.locations, location);
    const uint32_t categoryId = Intern(categoryIds_, c.categories, category);
    entry.place = PlaceOf(locationId, categoryId);

    // Namesakes are found once every line is read (GroupNamesakes).
    entry.title = c.arena.Store(title);
    titleHashes_.push_back(TitleHash(entryKind, title));
    entry.plain = IsPlain(title);
    if (entry.plain) {
      entry.mask = PlainMask(title);
    } else {
      const uint32_t forms = AddForms(title);
      entry.mask = LetterMask(c.forms[forms].folded);
      entry.extra = NewExtra(forms);
    }
    AddKeywords(entry);
    c.entries.push_back(entry);
    lineOf_.push_back(static_cast<uint32_t>(lineNumber_));
    return {};
  }

  // Sets the entries' namesakes, and finds the first entry that repeats the kind, title and
  // location of an earlier one. The entries are split by hash into parts small enough for a
  // table that stays in cache: at a million entries a single table would miss the cache on
  // nearly every line.
  std::optional<CatalogError> GroupNamesakes() {
    Catalog& c = *catalog_;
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
    for (uint64_t hash : titleHashes_) ++starts[partOf(hash) + 1];
    for (size_t p = 0; p < parts; ++p) starts[p + 1] += starts[p];
    std::vector<Item> items(count);
    {
      std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
      for (size_t i = 0; i < count; ++i) {
        const uint64_t hash = titleHashes_[i];
        items[fill[partOf(hash)]++] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(i)};
      }
    }
    std::vector<uint64_t>().swap(titleHashes_);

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
        seen.push_back({entry.namesakes, c.places[entry.place].location, lineOf_[i]});
      }
    }
    std::vector<uint32_t>().swap(lineOf_);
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

  uint32_t NewExtra(uint32_t titleForms) {
    catalog_->extras.push_back({titleForms, 0, 0});
    return static_cast<uint32_t>(catalog_->extras.size() - 1);
  }

  void AddKeywords(CatalogEntry& entry) {
    std::string_view text = Field(4);
    Catalog& c = *catalog_;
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
    catalog_->forms.push_back(std::move(forms));
    return static_cast<uint32_t>(catalog_->forms.size() - 1);
  }

  static uint32_t Intern(NameIds& ids, std::vector<std::u16string>& texts, std::string_view name) {
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    const auto id = static_cast<uint32_t>(texts.size());
    texts.push_back(ToUtf16(name));
    ids.emplace(std::string(name), id);
    return id;
  }

  uint32_t PlaceOf(uint32_t location, uint32_t category) {
    const uint64_t key = uint64_t{location} << 32 | category;
    if (key == lastPlaceKey_) return lastPlace_;
    auto [it, added] = placeIds_.emplace(key, static_cast<uint32_t>(catalog_->places.size()));
    if (added) catalog_->places.push_back({location, category});
    lastPlaceKey_ = key;
    lastPlace_ = it->second;
    return it->second;
  }

  static size_t TitleHash(EntryKind kind, std::string_view title) {
    return std::hash<std::string_view>()(title) ^ (static_cast<size_t>(kind) * 0x9E3779B97F4A7C15u);
  }

  std::unique_ptr<Catalog> catalog_;
  size_t lineNumber_ = 0;
  std::vector<std::string_view> fields_;
  size_t fieldCount_ = 0;
  std::vector<std::string> unescaped_;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames_;
  NameIds locationIds_;
  NameIds categoryIds_;
  std::unordered_map<uint64_t, uint32_t> placeIds_;
  uint64_t lastPlaceKey_ = UINT64_MAX;
  uint32_t lastPlace_ = 0;
  std::vector<uint64_t> titleHashes_;  // per entry, until the namesakes are grouped
  std::vector<uint32_t> lineOf_;       // per entry, its line, until then too
};

CatalogBuilder::CatalogBuilder(size_t expectedBytes)
    : impl_(std::make_unique<Impl>(expectedBytes)) {}
CatalogBuilder::~CatalogBuilder() = default;
std::string CatalogBuilder::AddLine(std::string_view line) { return impl_->AddLine(line); }
size_t CatalogBuilder::lineNumber() const { return impl_->lineNumber(); }
std::variant<std::unique_ptr<Catalog>, CatalogError> CatalogBuilder::Finish(
    std::optional<CatalogError> lineError) {
  return impl_->Finish(std::move(lineError));
}

std::variant<std::unique_ptr<Catalog>, CatalogError> ParseCatalog(std::string_view text) {
  CatalogBuilder builder(text.size());
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (std::string reason = builder.AddLine(line); !reason.empty()) {
      return builder.Finish(CatalogError{builder.lineNumber(), std::move(reason)});
    }
  }
  return builder.Finish();
}

}  // namespace tyrt
