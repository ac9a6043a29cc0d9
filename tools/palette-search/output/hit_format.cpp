/*
 * Turns hits into text for the three output forms. JsonHit and XmlHit each write one hit and
 * decode its strings code point by code point, so that malformed bytes and special characters are
 * dealt with before they reach the output. TextTableWriter builds table rows and remembers the
 * column widths and the header between calls, so one writer must serve all the pieces of a table.
 * FormatScore supplies the exact number for JSON and XML, while the table rounds through
 * TextScore.
 */
#include "output/hit_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "output/display_width.h"
#include "shared/markup_escape.h"
#include "shared/safe_text.h"
#include "utf8/utf8.h"
#include "utf8/xml_char.h"

namespace palette_search {
namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

}  // namespace

std::string FormatScore(double score) {
  if (std::isnan(score)) return "nan";
  if (std::isinf(score)) return score < 0 ? "-inf" : "inf";
  // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308.
  // std::to_chars writes no terminating null, so the string is built up to `end`.
  std::array<char, 32> buffer;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), score);
  if (error != std::errc()) return "nan";
  return std::string(buffer.data(), end);
}

std::string TextScore(double score) {
  if (!std::isfinite(score)) return FormatScore(score);
  // Fixed notation writes large scores out in full: the largest double has 309 digits, and with
  // sign, point, three decimals and the null needs 315 bytes.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.3f", score);
  return buffer;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  // DecodeLenient moves `pos` past what it read, so the loop has no step of its own.
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = typs::utf8::DecodeLenient(text, pos);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (NeedsEscape(c) && c > 0xFFFF) {
          // Beyond the Basic Multilingual Plane JSON escapes the UTF-16 surrogate pair.
          const char32_t offset = c - 0x10000;
          AppendHex(out, "\\u%04x", static_cast<unsigned>(0xD800 + (offset >> 10)));
          AppendHex(out, "\\u%04x", static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
        } else if (NeedsEscape(c)) {
          AppendHex(out, "\\u%04x", static_cast<unsigned>(c));
        } else {
          typs::utf8::Append(c, &out);
        }
    }
  }
  out += '"';
  return out;
}

std::string XmlHit(const Hit& hit) {
  const auto escaped = [](std::string_view text) {
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
      const char32_t c = typs::utf8::DecodeLenient(text, pos);
      // What XML cannot carry at all becomes U+FFFD, as the search client writes it.
      AppendXmlEscaped(typs::xml::IsXmlChar(c) ? c : typs::utf8::kReplacementCharacter, out);
    }
    return out;
  };
  std::string score;
  if (std::isnan(hit.score)) {
    score = "NaN";
  } else if (std::isinf(hit.score)) {
    score = hit.score > 0 ? "INF" : "-INF";
  } else {
    score = FormatScore(hit.score);
  }
  std::string out = "<hit score=\"" + score + "\">";
  for (const auto& [name, value] : hit.attributes) {
    out += "<attribute name=\"" + escaped(name) + "\"";
    // A null value leaves the attribute out, while an empty one is written as value="", so a
    // reader can tell them apart.
    if (value) out += " value=\"" + escaped(*value) + "\"";
    out += "/>";
  }
  out += "</hit>\n";
  return out;
}

std::string JsonHit(const Hit& hit) {
  std::string out = "{\"score\": ";
  out += std::isfinite(hit.score) ? FormatScore(hit.score) : "null";
  for (const auto& [name, value] : hit.attributes) {
    std::string key = name;
    // Adding 32 turns an ASCII capital into its small letter, so "Title" becomes "title"; other
    // first characters stay.
    if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] + 32);
    std::string json = value ? JsonString(*value) : "null";
    // Compared after the first letter was lowered, so IsDuplicateName matches too. Any other text,
    // such as "True", stays a quoted string.
    if (key == "isDuplicateName" && value && (*value == "true" || *value == "false")) json = *value;
    out += ", " + JsonString(key) + ": " + json;
  }
  out += "}";
  return out;
}

std::string TextCell(std::string_view text) { return SafeText(text); }

// Works in two passes: all new rows are built and measured first, and only then written, so that
// the rows of one call line up with each other. The header is one of the measured rows on the
// first call, even when `hits` is empty.
std::string TextTableWriter::Rows(const std::vector<Hit>& hits) {
  constexpr size_t kColumns = 4;
  const std::array<const char*, kColumns> header = {"Title", "Location", "Category", "Score"};
  std::vector<std::array<std::string, kColumns>> rows;
  if (!headerWritten_) rows.push_back({header[0], header[1], header[2], header[3]});
  headerWritten_ = true;
  for (const Hit& hit : hits) {
    std::array<std::string, kColumns> row;
    // The header texts are also the attribute names looked up in the hit, so renaming a column
    // changes what it shows. A missing attribute leaves the cell blank.
    for (size_t column = 0; column + 1 < kColumns; ++column) {
      const std::string* value = hit.Find(header[column]);
      if (value != nullptr) row[column] = TextCell(*value);
    }
    row[kColumns - 1] = TextScore(hit.score);
    rows.push_back(std::move(row));
  }
  for (const auto& row : rows) {
    for (size_t column = 0; column < kColumns; ++column) {
      widths_[column] = std::max(widths_[column], DisplayWidth(row[column]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t column = 0; column < kColumns; ++column) {
      // Cannot go below zero, because the pass above raised widths_ to at least this cell's width.
      // In a column 5 wide, "ab" gets 3 spaces and then 2 more as the gap.
      const size_t padding = widths_[column] - DisplayWidth(row[column]);
      if (column + 1 < kColumns) {
        out += row[column];
        out.append(padding + 2, ' ');
      } else {
        out.append(padding, ' ');  // scores align on the right
        out += row[column];
      }
    }
    out += '\n';
  }
  return out;
}

std::string TextTable(const std::vector<Hit>& hits) { return TextTableWriter().Rows(hits); }

}  // namespace palette_search
