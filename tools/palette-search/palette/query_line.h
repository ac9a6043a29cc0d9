// The editable query line of the interactive palette: its text and cursor, with the editing
// keys of a shell's line editor.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_QUERY_LINE_H
#define TOOLS_PALETTE_SEARCH_PALETTE_QUERY_LINE_H

#include <cstddef>
#include <string>

namespace palette_search {

// The cursor stands between characters, never inside one: Left, Right, Delete and the word
// keys step over a character together with the combining marks after it. Backspace removes the
// last code point before the cursor, so a mark typed by mistake goes first, as in a terminal.
class QueryLine {
 public:
  void Insert(char32_t c);  // a printable character at the cursor
  void Backspace();
  void Delete();  // the character (and its marks) under the cursor
  void Left();
  void Right();
  void Home() { cursor_ = 0; }
  void End() { cursor_ = text_.size(); }
  void KillToStart();       // Ctrl-U: everything before the cursor
  void DeleteWordBefore();  // Ctrl-W: blanks before the cursor, then the word before them

  const std::u32string& text() const { return text_; }
  size_t cursor() const { return cursor_; }  // in code points
  std::string Utf8() const;
  void Set(const std::string&
               utf8);  // replaces the text (malformed bytes become U+FFFD), cursor at the end

 private:
  std::u32string text_;
  size_t cursor_ = 0;
};

// Whether `c` takes no column of its own (a combining mark, a zero-width joiner, a variation
// selector): it belongs to the character before it.
bool IsZeroWidth(char32_t c);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_QUERY_LINE_H
