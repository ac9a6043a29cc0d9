/*
 * Turns UTF-8 bytes into code points and back, with a single decoder beneath both the sanitizer
 * and the counter. Every decode advances `pos` by at least one byte, so their loops end on
 * malformed input too. The count therefore matches the number of code points in the sanitized
 * text.
 */
#include "utf8.h"

namespace palette_search {

// Needs `pos < text.size()`, since the lead byte is read unchecked. `valid` is only ever cleared,
// so set it to true beforehand.
char32_t DecodeUtf8(std::string_view text, size_t& pos, bool* valid) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  }
  bool ok = length != 0 && pos + length <= text.size();
  for (size_t i = 1; ok && i < length; ++i) {
    const unsigned char next = byte(pos + i);
    ok = (next & 0xC0) == 0x80;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // `minimum` rejects overlong forms: E0 82 A9 yields 0xA9, below 0x800.
  ok = ok && codePoint >= minimum && codePoint <= 0x10FFFF &&
       !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
  if (!ok) {
    if (valid != nullptr) *valid = false;
    // Skips one byte only, so the rest is decoded afresh: E2 82 41 gives two replacements, then
    // `A`.
    ++pos;
    return kReplacementCharacter;
  }
  pos += length;
  return codePoint;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

size_t CodePointCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) DecodeUtf8(text, pos);
  return count;
}

}  // namespace palette_search
