// How many terminal columns text takes, for aligning the text table.
#ifndef TOOLS_PALETTE_SEARCH_OUTPUT_DISPLAY_WIDTH_H
#define TOOLS_PALETTE_SEARCH_OUTPUT_DISPLAY_WIDTH_H

#include <cstddef>
#include <string_view>

namespace palette_search {

// The columns `text` (UTF-8) takes in a terminal: wcwidth(3) of each character under the C.UTF-8
// locale, whatever the process's locale is, so that East Asian wide characters and most emoji
// count 2 and combining marks 0. A character wcwidth does not know (unassigned) counts 1, as a
// terminal shows a placeholder for it; malformed bytes count 1 each (they are shown as U+FFFD).
// Without a UTF-8 locale on the machine each character counts 1. Safe on any thread: the
// locale is set for the calling thread only, during the call.
size_t DisplayWidth(std::string_view text);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_OUTPUT_DISPLAY_WIDTH_H
