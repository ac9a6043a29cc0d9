// Text from outside the tool (the command line, a catalog file, the hits) made safe to show on a
// terminal. Every message on standard error, the text table, the palette and the JSON writer show
// such text through this file, so that none of it can drive the terminal or disguise itself.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_SAFE_TEXT_H
#define TOOLS_PALETTE_SEARCH_SHARED_SAFE_TEXT_H

#include <string>
#include <string_view>

namespace palette_search {

// Whether `c` is shown as an escape rather than written: the C0 controls, DEL, the C1 controls
// (U+0080-U+009F), and the invisible format characters that change how the text around them is
// shown: the bidi controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069), the
// line and paragraph separators U+2028 and U+2029, and the invisible ones of the Unicode
// category Cf (U+00AD, U+180E, U+200B, U+2060-U+2064, U+206A-U+206F, U+FEFF, U+FFF9-U+FFFB,
// U+1BCA0-U+1BCA3, U+1D173-U+1D17A, U+E0001, U+E0020-U+E007F). The joiners U+200C and U+200D
// are written: emoji sequences and several scripts need them, and they cannot reorder text.
bool NeedsEscape(char32_t c);

// Appends the visible escape of `c`: "\n" and "\t" for line feed and tab, "\xHH" below U+00A0,
// "\uHHHH" in the Basic Multilingual Plane, "\UHHHHHHHH" beyond (hexadecimal in capitals).
void AppendVisibleEscape(char32_t c, std::string& out);

// `text` (UTF-8) with every character that NeedsEscape shown as its escape and malformed UTF-8
// as U+FFFD. A backslash stays as it is: the result is for reading, not for reading back.
std::string SafeText(std::string_view text);

// Writes the message "palette-search: <sentence>." to standard error, the sentence made safe by
// SafeText. Every message of the tool goes through here, so that each is made safe once.
void ReportMessage(std::string_view sentence);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_SAFE_TEXT_H
