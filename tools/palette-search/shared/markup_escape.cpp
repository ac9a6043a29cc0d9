/*
 * Turns one code point at a time into XML text: seven characters become references, and the rest,
 * the apostrophe included, go through the UTF-8 encoder as they are.
 */
#include "shared/markup_escape.h"

#include "utf8/utf8.h"

namespace palette_search {

void AppendXmlEscaped(char32_t c, std::string& out) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case 0x9:
      out += "&#9;";
      break;
    case 0xA:
      out += "&#10;";
      break;
    case 0xD:
      out += "&#13;";
      break;
    default:
      typs::utf8::Append(c, &out);
  }
}

}  // namespace palette_search
