// UTF-16 beside the UTF-8 of utf8.h: a scalar value as one code unit or as a surrogate pair.
#ifndef COMMON_UTF8_UTF16_H
#define COMMON_UTF8_UTF16_H

#include <string>

namespace typs::utf16 {

// Appends `code_point`, a scalar value (at most U+10FFFF and not a surrogate): below U+10000 as
// one code unit, above as a high and a low surrogate.
inline void Append(char32_t code_point, std::u16string* out) {
  if (code_point < 0x10000) {
    out->push_back(static_cast<char16_t>(code_point));
    return;
  }
  code_point -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 | (code_point >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
}

}  // namespace typs::utf16

#endif  // COMMON_UTF8_UTF16_H
