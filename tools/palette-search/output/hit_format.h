// Hits as the tool prints them: an aligned text table, JSON or hit-list XML.
#ifndef TOOLS_PALETTE_SEARCH_OUTPUT_HIT_FORMAT_H
#define TOOLS_PALETTE_SEARCH_OUTPUT_HIT_FORMAT_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/hit.h"

namespace palette_search {

// The shortest decimal text that reads back as exactly `score`; "nan", "inf" or "-inf" when
// it is not finite.
std::string FormatScore(double score);

// `text` as a JSON string literal, quotes included. Malformed UTF-8 becomes U+FFFD so the
// output is always valid JSON; control characters and the invisible format characters of
// SafeText are written as \u escapes, so that a consumer that prints the decoded string
// (`jq -r`) prints them only if it asks for them.
std::string JsonString(std::string_view text);

// One hit as a JSON object on one line: "score" (a number; null when not finite), then each
// attribute under its name with the first letter in lower case. "isDuplicateName" is a boolean
// when its value is "true" or "false"; every other value is a string.
std::string JsonHit(const Hit& hit);

// One hit as a line of hit-list XML, "<hit score=...>...</hit>" and a line feed, written as the
// search client writes it: the score in its shortest exact form (NaN, INF, -INF), `&` `<` `>`
// `"` as entities, tab, line feed and carriage return as character references, a null value
// as an attribute without `value`.
std::string XmlHit(const Hit& hit);

// What comes before and after the hit lines of a hit-list XML document.
inline constexpr std::string_view kHitListXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n";
inline constexpr std::string_view kHitListXmlTail = "</hits>\n";

// A table cell: SafeText's escapes (\n, \t, \xHH, \uHHHH) so that a value can neither break
// the table's lines, nor drive the terminal, nor reorder the text around it; malformed UTF-8
// becomes U+FFFD. A backslash stays as it is: the table is for reading, JSON for exact values.
std::string TextCell(std::string_view text);

// The score as the table shows it: rounded to three decimals ("nan", "inf", "-inf" as above).
std::string TextScore(double score);

// Writes hits as a table with the columns Title, Location, Category and Score under a header
// line, in pieces as they arrive: each column is as wide as its widest cell so far, counted in
// terminal columns (DisplayWidth: wide characters 2, combining marks 0). Rows already written keep
// their widths, so a later, wider row shifts the columns of the rows after it.
class TextTableWriter {
 public:
  // The rows of `hits`, preceded by the header line the first time.
  std::string Rows(const std::vector<Hit>& hits);

 private:
  std::array<size_t, 4> widths_{};
  bool headerWritten_ = false;
};

// All the hits as one table, every column as wide as its widest cell.
std::string TextTable(const std::vector<Hit>& hits);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_OUTPUT_HIT_FORMAT_H
