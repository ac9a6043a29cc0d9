// Which characters XML text may hold: the one rule that the search client's reader, its writer
// and the tool's query builder all apply.
#ifndef COMMON_UTF8_XML_CHAR_H
#define COMMON_UTF8_XML_CHAR_H

namespace typs::xml {

// True when `codePoint` may appear in an XML 1.0 document, even as a character reference (the
// production Char): tab, line feed, carriage return, and U+0020 to U+10FFFF but the surrogates
// and U+FFFE, U+FFFF.
constexpr bool IsXmlChar(char32_t codePoint) {
  if (codePoint < 0x20) return codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D;
  if (codePoint < 0xD800) return true;
  if (codePoint < 0xE000) return false;
  if (codePoint < 0xFFFE) return true;
  return codePoint >= 0x10000 && codePoint <= 0x10FFFF;
}

}  // namespace typs::xml

#endif  // COMMON_UTF8_XML_CHAR_H
