// Which characters of a title the query's text matched, as the host run-time's matcher sees it.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_MATCH_POSITIONS_H
#define TOOLS_PALETTE_SEARCH_PALETTE_MATCH_POSITIONS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palette_search {

// The run-time's TYRT_MatchPositions export.
using MatchPositionsFunction = int32_t (*)(const char16_t* text, const char16_t* title,
                                           int32_t wholeWords, uint32_t* positions,
                                           int32_t capacity);

// One flag per code point of `title` (UTF-8, malformed bytes counting one each, as the display
// reads them): whether `match` reports it among the characters that `text` matched. All false
// without a match function or a match.
std::vector<bool> MatchedCodePoints(MatchPositionsFunction match, std::string_view text,
                                    std::string_view title, bool wholeWords);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_MATCH_POSITIONS_H
