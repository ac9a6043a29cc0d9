// The palette's keys and what each does: readline's editing keys and fzf's list keys.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_KEY_BINDINGS_H
#define TOOLS_PALETTE_SEARCH_PALETTE_KEY_BINDINGS_H

#include <cwchar>

namespace palette_search {

enum class KeyAction {
  kNone,    // a key without a binding: ignored
  kInsert,  // a printable character: typed into the query
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kDelete,
  kBackspace,
  kKillToStart,
  kDeleteWordBefore,
  kChoose,
  kCancel,
  kMarkAndDown,  // with -m
  kMarkAndUp,    // with -m
};

// What the key that wget_wch returned (`kind` OK or KEY_CODE_YES) does.
KeyAction ActionOf(int kind, wint_t key);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_KEY_BINDINGS_H
