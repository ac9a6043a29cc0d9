// Small UTF-16 helpers for test assertions.
#ifndef TESTS_SUPPORT_U16_H
#define TESTS_SUPPORT_U16_H

#include <ostream>
#include <string>

// Lets GoogleTest print UTF-16 strings in failure messages (ASCII shown, others as \uXXXX).
namespace std {
inline void PrintTo(const u16string& s, ostream* os) {
  *os << "u\"";
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7f) {
      *os << static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      *os << "\\u" << kHex[(c >> 12) & 15] << kHex[(c >> 8) & 15] << kHex[(c >> 4) & 15]
          << kHex[c & 15];
    }
  }
  *os << '"';
}
}  // namespace std

#endif  // TESTS_SUPPORT_U16_H
