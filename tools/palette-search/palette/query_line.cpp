/*
 * Keeps the query as code points, with a cursor index between 0 and the text's length. Edits keep
 * the two in step, and IsZeroWidth lets the cursor pass a character's marks. UTF-8 appears only on
 * the way in and out.
 */
#include "palette/query_line.h"

#include <cwchar>

#include "utf8/utf8.h"

namespace palette_search {

bool IsZeroWidth(char32_t c) {
  // Below 0x300 wcwidth is not asked: it gives 0 for NUL, which would then count as a mark.
  if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  // wcwidth follows the locale the palette runs under (a UTF-8 one).
  return c >= 0x300 && wcwidth(static_cast<wchar_t>(c)) == 0;
}

void QueryLine::Insert(char32_t c) { text_.insert(text_.begin() + cursor_++, c); }

void QueryLine::Backspace() {
  if (cursor_ == 0) return;
  text_.erase(--cursor_, 1);
}

void QueryLine::Delete() {
  if (cursor_ == text_.size()) return;
  size_t end = cursor_ + 1;
  while (end < text_.size() && IsZeroWidth(text_[end])) ++end;
  text_.erase(cursor_, end - cursor_);
}

void QueryLine::Left() {
  while (cursor_ > 0) {
    --cursor_;
    if (!IsZeroWidth(text_[cursor_])) break;
  }
}

void QueryLine::Right() {
  if (cursor_ == text_.size()) return;
  ++cursor_;
  while (cursor_ < text_.size() && IsZeroWidth(text_[cursor_])) ++cursor_;
}

void QueryLine::KillToStart() {
  text_.erase(0, cursor_);
  cursor_ = 0;
}

void QueryLine::DeleteWordBefore() {
  // With "ab cd  " and the cursor at 7, start goes to 5, then 3: four code points go and "ab "
  // stays.
  size_t start = cursor_;
  while (start > 0 && text_[start - 1] == U' ') --start;
  while (start > 0 && text_[start - 1] != U' ') --start;
  text_.erase(start, cursor_ - start);
  cursor_ = start;
}

std::string QueryLine::Utf8() const {
  std::string out;
  for (const char32_t c : text_) typs::utf8::Append(c, &out);
  return out;
}

void QueryLine::Set(const std::string& utf8) {
  text_.clear();
  for (const char32_t c : typs::utf8::CodePoints(utf8)) text_ += c;
  cursor_ = text_.size();
}

}  // namespace palette_search
