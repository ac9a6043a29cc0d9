/*
 * Wraps the strict decoder so that each call moves forward even on malformed input.
 */
#include "lenient_utf8.h"

#include "utf8/utf8.h"

namespace palette_search {

char32_t DecodeUtf8(std::string_view text, size_t& pos, bool* valid) {
  const typs::utf8::Decoded decoded = typs::utf8::Decode(text, pos);
  if (!decoded.ok()) {
    if (valid != nullptr) *valid = false;
    // Skipping a single byte keeps a valid character right after it readable.
    ++pos;
    return kReplacementCharacter;
  }
  pos += decoded.length;
  return decoded.code_point;
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) DecodeUtf8(text, pos);
  return count;
}

}  // namespace palette_search
