#include "utf.h"

#include <cstdint>

#include "utf8/utf16.h"

namespace krsearch {

bool ValidateXmlUtf8(std::string_view text, TextError* error) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  auto fail = [&](size_t at, const char* reason) {
    // The offset is that of the character's first byte; on success `*error` is not written.
    error->offset = at;
    error->reason = reason;
    return false;
  };
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      if (lead < 0x20 && lead != 0x09 && lead != 0x0A && lead != 0x0D) {
        return fail(i, "control character not allowed in XML");
      }
      ++i;
      continue;
    }
    const typs::utf8::Decoded decoded = typs::utf8::Decode(text, i);
    if (!decoded.ok()) return fail(i, decoded.error);
    // The only well-formed non-ASCII code points XML forbids.
    if (!IsXmlChar(decoded.code_point)) {
      return fail(i, "noncharacter U+FFFE or U+FFFF not allowed in XML");
    }
    i += decoded.length;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // Validated text holds no ill-formed byte; should it ever, the byte reads as U+FFFD.
  return typs::utf16::FromUtf8(utf8);
}

}  // namespace krsearch
