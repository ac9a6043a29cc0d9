#include "palette/match_positions.h"

#include <algorithm>

#include "utf8/utf16.h"

namespace palette_search {

std::vector<bool> MatchedCodePoints(MatchPositionsFunction match, std::string_view text,
                                    std::string_view title, bool wholeWords) {
  // The UTF-16 index at which each code point of the title starts.
  std::u16string title16;
  std::vector<uint32_t> starts;
  for (const char32_t c : typs::utf8::CodePoints(title)) {
    starts.push_back(static_cast<uint32_t>(title16.size()));
    typs::utf16::Append(c, &title16);
  }
  std::vector<bool> matched(starts.size(), false);
  if (match == nullptr || starts.empty()) return matched;

  const std::u16string text16 = typs::utf16::FromUtf8(text);
  std::vector<uint32_t> positions(title16.size());
  const int32_t count = match(text16.c_str(), title16.c_str(), wholeWords ? 1 : 0, positions.data(),
                              static_cast<int32_t>(positions.size()));
  if (count <= 0) return matched;
  positions.resize(std::min(positions.size(), static_cast<size_t>(count)));
  for (const uint32_t position : positions) {
    // The code point whose UTF-16 form holds `position` (a low surrogate counts for its pair).
    const auto it = std::upper_bound(starts.begin(), starts.end(), position);
    if (it != starts.begin() && position < title16.size())
      matched[static_cast<size_t>(it - starts.begin() - 1)] = true;
  }
  return matched;
}

}  // namespace palette_search
