// The hand-written limit that the benchmarks measure the client against: the client's escaping
// written straight into a buffer with room enough, no objects, no checks for room.
#ifndef BENCH_COMMON_HAND_XML_H
#define BENCH_COMMON_HAND_XML_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Writes `length` code units of `text` as an attribute value, escaped as the client escapes.
inline char* HandEscape(char* out, const char16_t* text, size_t length) {
  // The caller provides the room: the worst case is six bytes a code unit, for a quote written as
  // &quot;, so out must hold 6 * length bytes.
  const char16_t* p = text;
  const char16_t* end = p + length;
  while (p < end) {
    const char16_t c = *p++;
    if (c < 0x80) {
      // No character from 0x3F to 0x7F needs escaping, so letters pass on the first comparison
      // alone: 'A' (0x41) never reaches the tests for the four special characters, which all lie
      // below 0x3F.
      if (c >= 0x3F || (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"')) {
        *out++ = static_cast<char>(c);
        continue;
      }
      const char* form;
      switch (c) {
        case '&':
          form = "&amp;";
          break;
        case '<':
          form = "&lt;";
          break;
        case '>':
          form = "&gt;";
          break;
        case '"':
          form = "&quot;";
          break;
        // Tab, line feed and carriage return go out as references because an XML parser turns
        // literal ones in an attribute value into spaces.
        case '\t':
          form = "&#9;";
          break;
        case '\n':
          form = "&#10;";
          break;
        case '\r':
          form = "&#13;";
          break;
        default:
          // The other control characters, NUL included, are not allowed in XML 1.0, so U+FFFD in
          // UTF-8 takes their place.
          form = "\xEF\xBF\xBD";
          break;
      }
      const size_t length = std::strlen(form);
      std::memcpy(out, form, length);
      out += length;
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
      // Joins a surrogate pair and consumes its second half: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600.
      const uint32_t cp = 0x10000 + ((uint32_t{c} - 0xD800) << 10) + (*p++ - 0xDC00);
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if ((c >= 0xD800 && c < 0xE000) || c >= 0xFFFE) {
      // A surrogate without its partner, U+FFFE and U+FFFF cannot stand in XML, so they become
      // U+FFFD too.
      std::memcpy(out, "\xEF\xBF\xBD", 3);
      out += 3;
    } else {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // One past the last byte written, where the next piece goes; no NUL is added.
  return out;
}

inline char* Put(char* out, const char* literal, size_t length) {
  std::memcpy(out, literal, length);
  return out + length;
}
// sizeof counts the literal's NUL, hence the - 1. Pass only a string literal: with a pointer,
// sizeof would give the pointer's size.
#define PUT(out, literal) Put(out, literal, sizeof(literal) - 1)

#endif  // BENCH_COMMON_HAND_XML_H
