// Which characters XML text may hold: the one rule that the search client's reader, its writer
// and the tool's query builder all apply.
#ifndef COMMON_UTF8_XML_CHAR_H
#define COMMON_UTF8_XML_CHAR_H

namespace typs::xml {

// True when `code_point` may appear in an XML 1.0 document, even as a character reference (the
// production Char): tab, line feed, carriage return, and U+0020 to U+10FFFF but the surrogates
// and U+FFFE, U+FFFF.
constexpr bool IsXmlChar(char32_t code_point) {
  if (code_point < 0x20) return code_point == 0x09 || code_point == 0x0A || code_point == 0x0D;
  if (code_point < 0xD800) return true;
  if (code_point < 0xE000) return false;
  if (code_point < 0xFFFE) return true;
  return code_point >= 0x10000 && code_point <= 0x10FFFF;
}

}  // namespace typs::xml

#endif  // COMMON_UTF8_XML_CHAR_H
