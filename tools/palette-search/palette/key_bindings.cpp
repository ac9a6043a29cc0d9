/*
 * Translates a key, as wget_wch delivers it, into the action that the palette's loop applies. Two
 * constant tables hold the bindings, one for decoded function keys and one for characters, and the
 * key's kind selects which is searched. An unbound character is typed into the query when
 * printable and ignored otherwise.
 */
#include "palette/key_bindings.h"

#include "palette/curses_include.h"

namespace palette_search {
namespace {

// Ctrl keeps the low five bits of a letter: 'C' is 0x43, and 0x43 & 0x1F is 0x03.
constexpr wint_t Control(char c) { return static_cast<wint_t>(c & 0x1F); }

struct Binding {
  wint_t key;
  KeyAction action;
};

// Keys the terminal's description decodes.
constexpr Binding kCodedKeys[] = {
    {KEY_UP, KeyAction::kUp},        {KEY_DOWN, KeyAction::kDown},
    {KEY_PPAGE, KeyAction::kPageUp}, {KEY_NPAGE, KeyAction::kPageDown},
    {KEY_LEFT, KeyAction::kLeft},    {KEY_RIGHT, KeyAction::kRight},
    {KEY_HOME, KeyAction::kHome},    {KEY_END, KeyAction::kEnd},
    {KEY_DC, KeyAction::kDelete},    {KEY_BACKSPACE, KeyAction::kBackspace},
    {KEY_ENTER, KeyAction::kChoose}, {KEY_BTAB, KeyAction::kMarkAndUp},
};

// Characters. Enter sends CR; Ctrl-J (LF) moves down, as in fzf, and Ctrl-K up.
constexpr Binding kCharacterKeys[] = {
    {L'\r', KeyAction::kChoose},
    {0x1B, KeyAction::kCancel},
    {Control('C'), KeyAction::kCancel},
    {Control('G'), KeyAction::kCancel},
    {Control('J'), KeyAction::kDown},
    {Control('N'), KeyAction::kDown},
    {Control('K'), KeyAction::kUp},
    {Control('P'), KeyAction::kUp},
    {L'\t', KeyAction::kMarkAndDown},
    {Control('U'), KeyAction::kKillToStart},
    {Control('W'), KeyAction::kDeleteWordBefore},
    {Control('A'), KeyAction::kHome},
    {Control('E'), KeyAction::kEnd},
    {Control('B'), KeyAction::kLeft},
    {Control('F'), KeyAction::kRight},
    {Control('D'), KeyAction::kDelete},
    {Control('H'), KeyAction::kBackspace},
    {0x7F, KeyAction::kBackspace},
};

// Leaves out the C0 and C1 controls, DEL and the surrogates, so what Apply inserts is a valid
// Unicode scalar value.
bool Printable(wint_t key) {
  return key >= 0x20 && !(key >= 0x7F && key < 0xA0) && key <= 0x10FFFF &&
         !(key >= 0xD800 && key < 0xE000);
}

}  // namespace

KeyAction ActionOf(int kind, wint_t key) {
  // The kinds share numbers: KEY_UP is 0x103, which as a character is U+0103, so the kind must be
  // tested first.
  if (kind == KEY_CODE_YES) {
    for (const Binding& b : kCodedKeys) {
      if (b.key == key) return b.action;
    }
    return KeyAction::kNone;
  }
  for (const Binding& b : kCharacterKeys) {
    if (b.key == key) return b.action;
  }
  // Printable characters only: no control character reaches the query.
  return Printable(key) ? KeyAction::kInsert : KeyAction::kNone;
}

}  // namespace palette_search
