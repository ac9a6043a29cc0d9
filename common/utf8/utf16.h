// UTF-16 beside the UTF-8 of utf8.h: a scalar value as one code unit or as a surrogate pair,
// UTF-8 text as UTF-16, and the characters of UTF-16 text.
#ifndef COMMON_UTF8_UTF16_H
#define COMMON_UTF8_UTF16_H

#include <string>
#include <string_view>

#include "utf8/utf8.h"

namespace typs::utf16 {

// Appends `codePoint`, a scalar value (at most U+10FFFF and not a surrogate): below U+10000 as
// one code unit, above as a high and a low surrogate.
inline void Append(char32_t codePoint, std::u16string* out) {
  if (codePoint < 0x10000) {
    out->push_back(static_cast<char16_t>(codePoint));
    return;
  }
  codePoint -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 | (codePoint >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF)));
}

// Appends the UTF-16 form of `utf8`, each ill-formed byte as U+FFFD (utf8::DecodeLenient).
// Inline: the run-time converts every title it delivers through it.
inline void AppendUtf8(std::string_view utf8, std::u16string* out) {
  for (size_t pos = 0; pos < utf8.size();) Append(utf8::DecodeLenient(utf8, pos), out);
}

// The UTF-16 form of `utf8`, as AppendUtf8 gives it.
inline std::u16string FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  AppendUtf8(utf8, &out);
  return out;
}

// The character at `text` (before `end`), advancing `text` past it: a surrogate pair is one
// character, and a lone surrogate reads as U+FFFD.
inline char32_t Decode(const char16_t*& text, const char16_t* end) {
  const char16_t unit = *text++;
  if (unit < 0xD800 || unit >= 0xE000) return unit;
  if (unit < 0xDC00 && text < end && *text >= 0xDC00 && *text < 0xE000) {
    return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (*text++ - 0xDC00);
  }
  return 0xFFFD;
}

}  // namespace typs::utf16

#endif  // COMMON_UTF8_UTF16_H
