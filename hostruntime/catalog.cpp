#include "catalog.h"

#include <QString>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "utf8/utf8.h"

namespace tyrt {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kMaxQuotedBytes = 40;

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
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

// Splits a line at unescaped '|' and resolves the escapes "\|" and "\\"; fields are trimmed.
// Returns the reason when the line holds another escape.
std::variant<std::vector<std::string>, std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '|') {
      fields.emplace_back();
    } else if (c == '\\') {
      if (i + 1 == line.size()) return std::string("backslash at the end of the line");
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
      fields.back().push_back(next);
      ++i;
    } else {
      fields.back().push_back(c);
    }
  }
  for (std::string& field : fields) field = std::string(Trim(field));
  return fields;
}

// Comma-separated keywords, trimmed; empty ones are skipped.
std::vector<std::string_view> SplitKeywords(std::string_view text) {
  std::vector<std::string_view> keywords;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view keyword = Trim(text.substr(0, comma));
    if (!keyword.empty()) keywords.push_back(keyword);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return keywords;
}

bool HasEmptySegment(std::string_view location) {
  while (true) {
    const size_t slash = location.find('/');
    if (Trim(location.substr(0, slash)).empty()) return true;
    if (slash == std::string_view::npos) return false;
    location.remove_prefix(slash + 1);
  }
}

std::string AsciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

class Parser {
 public:
  std::variant<Catalog, CatalogError> Parse(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    size_t lineNumber = 0;
    while (!text.empty()) {
      ++lineNumber;
      const size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (std::string reason = ParseLine(line, lineNumber); !reason.empty()) {
        return CatalogError{lineNumber, std::move(reason)};
      }
    }
    for (CatalogEntry& entry : catalog_.entries) {
      entry.hidden = hiddenCategories_.count(entry.category) != 0;
    }
    return std::move(catalog_);
  }

 private:
  // Returns the reason the line is refused, or nothing.
  std::string ParseLine(std::string_view line, size_t lineNumber) {
    if (line.size() > kMaxCatalogLineBytes) {
      return "line longer than " + std::to_string(kMaxCatalogLineBytes) + " bytes";
    }
    if (std::optional<typs::utf8::Error> bad = typs::utf8::FindError(line)) {
      return "invalid UTF-8 at byte " + std::to_string(bad->offset + 1);
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        return std::string("control character ") + code + " at byte " + std::to_string(i + 1);
      }
    }
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') return {};

    auto split = SplitFields(content);
    if (auto* reason = std::get_if<std::string>(&split)) return std::move(*reason);
    const auto& fields = std::get<std::vector<std::string>>(split);
    const auto field = [&](size_t i) -> std::string_view {
      return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
    };

    const std::string kind = AsciiLower(field(0));
    if (kind == "hide") {
      if (field(1).empty()) return "missing category";
      if (fields.size() > 2) return "too many fields (hide takes one category)";
      hiddenCategories_.insert(ToUtf16(field(1)));
      return {};
    }
    EntryKind entryKind;
    if (kind == "control") {
      entryKind = EntryKind::kControl;
    } else if (kind == "function") {
      entryKind = EntryKind::kFunction;
    } else if (kind.empty()) {
      return "missing kind (expected control, function or hide)";
    } else {
      return "unknown kind " + Quote(field(0)) + " (expected control, function or hide)";
    }
    if (field(1).empty()) return "missing title";
    if (field(2).empty()) return "missing location";
    if (field(3).empty()) return "missing category";
    if (fields.size() > 5) return "too many fields (at most 5)";
    if (HasEmptySegment(field(2))) return "empty segment in location " + Quote(field(2));

    std::string key = kind;
    key.append(1, '\0').append(field(1)).append(1, '\0').append(field(2));
    if (auto [it, added] = entryLines_.emplace(std::move(key), lineNumber); !added) {
      return "repeats the entry of line " + std::to_string(it->second);
    }

    CatalogEntry entry;
    entry.kind = entryKind;
    entry.title = ToUtf16(field(1));
    entry.location = ToUtf16(field(2));
    entry.category = ToUtf16(field(3));
    entry.foldedTitle = FoldText(entry.title);
    for (std::string_view keyword : SplitKeywords(field(4))) {
      entry.foldedKeywords.push_back(FoldText(ToUtf16(keyword)));
    }
    std::u16string groupKey(1, static_cast<char16_t>(entryKind));
    groupKey += entry.title;
    auto [group, isNew] =
        groups_.emplace(std::move(groupKey), static_cast<uint32_t>(catalog_.groupSizes.size()));
    if (isNew) catalog_.groupSizes.push_back(0);
    entry.group = group->second;
    ++catalog_.groupSizes[entry.group];
    catalog_.entries.push_back(std::move(entry));
    return {};
  }

  Catalog catalog_;
  std::unordered_set<std::u16string> hiddenCategories_;
  std::unordered_map<std::string, size_t> entryLines_;
  std::unordered_map<std::u16string, uint32_t> groups_;
};

}  // namespace

std::variant<Catalog, CatalogError> ParseCatalog(std::string_view text) {
  return Parser().Parse(text);
}

}  // namespace tyrt
