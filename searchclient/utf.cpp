#include "utf.h"

namespace krsearch {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool ValidateXmlUtf8(std::string_view text, TextError* error) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  auto fail = [&](size_t at, const char* reason) {
    error->offset = at;
    error->reason = reason;
    return false;
  };
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      if (lead < 0x20 && lead != 0x09 && lead != 0x0A && lead != 0x0D) {
        return fail(i, "control character not allowed in XML");
      }
      ++i;
      continue;
    }
    size_t length;
    uint32_t code_point;
    // The bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char second_min = 0x80, second_max = 0xBF;
    if (lead < 0xC0) return fail(i, "UTF-8 continuation byte without a lead byte");
    if (lead < 0xC2) return fail(i, "overlong UTF-8 encoding");
    if (lead < 0xE0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if (lead < 0xF0) {
      length = 3;
      code_point = lead & 0x0F;
      if (lead == 0xE0) second_min = 0xA0;
      if (lead == 0xED) second_max = 0x9F;
    } else if (lead < 0xF5) {
      length = 4;
      code_point = lead & 0x07;
      if (lead == 0xF0) second_min = 0x90;
      if (lead == 0xF4) second_max = 0x8F;
    } else if (lead < 0xF8) {
      return fail(i, "UTF-8 sequence above U+10FFFF");
    } else {
      return fail(i, "byte that never occurs in UTF-8");
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= size || !IsContinuation(bytes[i + k])) {
        return fail(i, "truncated UTF-8 sequence");
      }
    }
    const unsigned char second = bytes[i + 1];
    if (second < second_min || second > second_max) {
      if (lead == 0xED) return fail(i, "surrogate code point encoded in UTF-8");
      if (lead == 0xF4) return fail(i, "UTF-8 sequence above U+10FFFF");
      return fail(i, "overlong UTF-8 encoding");
    }
    for (size_t k = 1; k < length; ++k) code_point = (code_point << 6) | (bytes[i + k] & 0x3F);
    if (!IsXmlChar(code_point)) return fail(i, "noncharacter U+FFFE or U+FFFF not allowed in XML");
    i += length;
  }
  return true;
}

void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code_point >> 6)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out->append(bytes, 2);
  } else if (code_point < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (code_point >> 12)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out->append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code_point >> 18)),
                          static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out->append(bytes, 4);
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code_point = lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < size; ++k) {
      code_point = (code_point << 6) | (bytes[i + k] & 0x3F);
    }
    i += length;
    if (code_point < 0x10000) {
      out.push_back(static_cast<char16_t>(code_point));
    } else {
      code_point -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (code_point >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
    }
  }
  return out;
}

size_t Utf16Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace krsearch
