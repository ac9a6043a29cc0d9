// The client's XML text rule over strict UTF-8, and the conversion to UTF-16.
#ifndef SEARCHCLIENT_UTF_H
#define SEARCHCLIENT_UTF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8/utf8.h"

namespace krsearch {

// Where and why a byte string is not acceptable XML text.
using TextError = typs::utf8::Error;

// True when `code_point` may appear in an XML 1.0 document (the production Char).
constexpr bool IsXmlChar(uint32_t code_point) {
  if (code_point < 0x20) return code_point == 0x09 || code_point == 0x0A || code_point == 0x0D;
  if (code_point < 0xD800) return true;
  if (code_point < 0xE000) return false;
  if (code_point < 0xFFFE) return true;
  return code_point >= 0x10000 && code_point <= 0x10FFFF;
}

// True when `text` is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// no truncated sequence) and every code point is an XML 1.0 character. Otherwise false, with
// the first fault in `*error`.
bool ValidateXmlUtf8(std::string_view text, TextError* error);

// The UTF-16 form of `utf8`, which must already have passed ValidateXmlUtf8.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The number of code units before the terminating NUL.
size_t Utf16Length(const char16_t* text);

}  // namespace krsearch

#endif  // SEARCHCLIENT_UTF_H
