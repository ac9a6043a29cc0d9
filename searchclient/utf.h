// The client's XML text rule over strict UTF-8, and the conversion to UTF-16.
#ifndef SEARCHCLIENT_UTF_H
#define SEARCHCLIENT_UTF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8/utf8.h"
#include "utf8/xml_char.h"

namespace krsearch {

// Where and why a byte string is not acceptable XML text.
using TextError = typs::utf8::Error;

using typs::xml::IsXmlChar;

// True when `text` is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF,
// no truncated sequence) and every code point is an XML 1.0 character. Otherwise false, with
// the first fault in `*error`.
bool ValidateXmlUtf8(std::string_view text, TextError* error);

// The UTF-16 form of `utf8`, which must already have passed ValidateXmlUtf8.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace krsearch

#endif  // SEARCHCLIENT_UTF_H
