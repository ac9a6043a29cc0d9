#include "catalog_text.h"

#include <cstdint>
#include <cstring>

#include "utf8/utf8.h"

namespace tyrt {
namespace {

constexpr size_t kMaxQuotedBytes = 40;

}  // namespace

// `s` in double quotes for a message, cut at a character boundary when long.
std::string Quote(std::string_view s) {
  const bool cut = s.size() > kMaxQuotedBytes;
  if (cut) s = s.substr(0, typs::utf8::PrefixLength(s, kMaxQuotedBytes));
  std::string quoted;
  quoted.reserve(s.size() + 5);
  quoted.append(1, '"').append(s).append(cut ? "...\"" : "\"");
  return quoted;
}


// Plain ASCII texts are matched in place: printable characters only, no run of blanks (which
// folding would merge), so that folding is lowering letters and nothing else.
bool IsPlain(std::string_view text) {
  char previous = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || (c == ' ' && previous == ' ')) return false;
    previous = c;
  }
  return true;
}

// True when every byte is printable ASCII (blank to tilde): the line needs no further check.
// Eight bytes at a time; a false alarm only sends the line to the exact check.
bool IsPrintableAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    const uint64_t below = (x - 0x20 * kOnes) & ~x & kHighs;  // a byte below 0x20
    const uint64_t above = (x + kOnes) | x;                   // a byte of 0x7F or more
    if ((below | (above & kHighs)) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

bool AsciiEqualsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether a segment between slashes, or before the first or after the last, is empty or blank.
bool HasEmptySegment(std::string_view location) {
  bool filled = false;  // the current segment has a character other than a blank
  for (const char c : location) {
    if (c == '/') {
      if (!filled) return true;
      filled = false;
    } else if (!IsBlank(c)) {
      filled = true;
    }
  }
  return !filled;
}

}  // namespace tyrt
