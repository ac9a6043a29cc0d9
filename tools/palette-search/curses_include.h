// ncurses with its wide-character functions.
#ifndef TOOLS_PALETTE_SEARCH_CURSES_INCLUDE_H
#define TOOLS_PALETTE_SEARCH_CURSES_INCLUDE_H

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#endif  // TOOLS_PALETTE_SEARCH_CURSES_INCLUDE_H
