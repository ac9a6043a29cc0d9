/*
 * Strict UTF-8 decoding, with validation, appending and boundary cuts beside it. Decode takes the
 * length and the second byte's bounds from the lead byte, checks the remaining bytes, and only
 * then assembles the value. FindError skips ASCII runs itself and calls Decode elsewhere, stopping
 * at the first fault. No state is kept between calls.
 */
#include "utf8/utf8.h"

#include <cstdint>
#include <cstring>

namespace typs::utf8 {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr Decoded Fault(const char* reason) { return Decoded{0, 0, reason}; }

}  // namespace

Decoded Decode(std::string_view text, size_t offset) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  const size_t available = text.size() - offset;
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return Decoded{lead, 1, nullptr};
  size_t length;
  char32_t codePoint;
  // The bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  unsigned char secondMin = 0x80, secondMax = 0xBF;
  if (lead < 0xC0) return Fault(kStrayContinuation);
  // C0 and C1 could only carry values below 0x80, which fit in one byte.
  if (lead < 0xC2) return Fault(kOverlong);
  if (lead < 0xE0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead < 0xF0) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead < 0xF5) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else if (lead < 0xF8) {
    return Fault(kAboveMaximum);
  } else {
    return Fault(kNeverOccurs);
  }
  // Must run before bytes[1] is read below; testing k against available first keeps the read
  // inside the text.
  for (size_t k = 1; k < length; ++k) {
    if (k >= available || !IsContinuation(bytes[k])) return Fault(kTruncated);
  }
  const unsigned char second = bytes[1];
  if (second < secondMin || second > secondMax) {
    if (lead == 0xED) return Fault(kSurrogate);
    if (lead == 0xF4) return Fault(kAboveMaximum);
    return Fault(kOverlong);
  }
  // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
  for (size_t k = 1; k < length; ++k) codePoint = (codePoint << 6) | (bytes[k] & 0x3F);
  return Decoded{codePoint, length, nullptr};
}

std::optional<Error> FindError(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    if (bytes[i] < 0x80) {
      // Eight ASCII bytes at a time, as most text is ASCII between its other characters.
      uint64_t eight;
      // The mask keeps each byte's top bit, so zero means eight ASCII bytes in either byte order;
      // memcpy permits an unaligned i.
      while (i + 8 <= size &&
             (std::memcpy(&eight, bytes + i, 8), eight & 0x8080808080808080u) == 0) {
        i += 8;
      }
      while (i < size && bytes[i] < 0x80) ++i;
      continue;
    }
    const Decoded decoded = Decode(text, i);
    if (!decoded.ok()) return Error{i, decoded.error};
    i += decoded.length;
  }
  return std::nullopt;
}

void Append(char32_t codePoint, std::string* out) {
  char bytes[4];
  out->append(bytes, static_cast<size_t>(Encode(codePoint, bytes) - bytes));
}

size_t PrefixLength(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[cut] is the first byte left out. For 61 E2 82 AC with limit 3, cut steps back from AC
  // over 82 to E2, giving 1.
  size_t cut = limit;
  while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

}  // namespace typs::utf8
