// Characters as XML attribute values and character data carry them.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_MARKUP_ESCAPE_H
#define TOOLS_PALETTE_SEARCH_SHARED_MARKUP_ESCAPE_H

#include <string>

namespace palette_search {

// Appends `c` to `out` in UTF-8: `&` `<` `>` `"` as entities, and tab, line feed and carriage
// return as character references, so that neither attribute-value normalisation nor end-of-line
// handling changes them when the text is read back.
void AppendXmlEscaped(char32_t c, std::string& out);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_MARKUP_ESCAPE_H
