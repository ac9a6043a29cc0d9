// The tool's lenient reading of UTF-8, over the strict decoder in common/utf8: a malformed
// sequence reads as U+FFFD, so that a display never fails on the text it shows.
#ifndef TOOLS_PALETTE_SEARCH_LENIENT_UTF8_H
#define TOOLS_PALETTE_SEARCH_LENIENT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace palette_search {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `text[pos]` and advances `pos` past it. A malformed, overlong or
// surrogate sequence yields kReplacementCharacter and advances by one byte, and sets `valid` to
// false when given.
char32_t DecodeUtf8(std::string_view text, size_t& pos, bool* valid = nullptr);

// The number of code points in `text`, malformed bytes counting one each.
size_t CodePointCount(std::string_view text);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_LENIENT_UTF8_H
