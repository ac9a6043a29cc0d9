/*
 * Gives the matcher UTF-16 copies of the query and title, then maps the UTF-16 positions it
 * reports back to the title's code points.
 */
#include "match_positions.h"

#include <algorithm>

#include "lenient_utf8.h"
#include "utf8/utf16.h"

namespace palette_search {

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (size_t pos = 0; pos < utf8.size();) typs::utf16::Append(DecodeUtf8(utf8, pos), &out);
  return out;
}

std::vector<bool> MatchedCodePoints(MatchPositionsFunction match, std::string_view text,
                                    std::string_view title, bool wholeWords) {
  // The UTF-16 index at which each code point of the title starts.
  std::u16string title16;
  std::vector<uint32_t> starts;
  for (size_t pos = 0; pos < title.size();) {
    starts.push_back(static_cast<uint32_t>(title16.size()));
    typs::utf16::Append(DecodeUtf8(title, pos), &title16);
  }
  std::vector<bool> matched(starts.size(), false);
  if (match == nullptr || starts.empty()) return matched;

  const std::u16string text16 = ToUtf16(text);
  std::vector<uint32_t> positions(title16.size());
  const int32_t count = match(text16.c_str(), title16.c_str(), wholeWords ? 1 : 0, positions.data(),
                              static_cast<int32_t>(positions.size()));
  if (count <= 0) return matched;
  // Growing past the capacity would add zero entries, and each would mark the first character as
  // matched.
  positions.resize(std::min(positions.size(), static_cast<size_t>(count)));
  for (const uint32_t position : positions) {
    // The code point whose UTF-16 form holds `position` (a low surrogate counts for its pair).
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    // With starts 0, 1, 3 (the middle character is a surrogate pair), position 2 finds the 3, and
    // one step back gives index 1. Without the size check, a position past the end would mark the
    // last character.
    if (it != starts.begin() && position < title16.size())
      matched[static_cast<size_t>(it - starts.begin() - 1)] = true;
  }
  return matched;
}

}  // namespace palette_search
