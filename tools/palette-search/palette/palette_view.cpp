/*
 * Paints a whole palette frame with curses: the query line on top, the hits below it and a status
 * line at the bottom, inside a region that may be only part of the screen. Text is decoded to code
 * points, and both measuring and writing go through the same glyph conversion, so computed columns
 * match what appears. Draw keeps only the scroll position from one frame to the next; the rest
 * comes from the PaletteFrame. Curses must be running before a view is made or drawn.
 */
#include "palette/palette_view.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "palette/curses_include.h"
#include "shared/safe_text.h"
#include "utf8/utf8.h"

namespace palette_search {
namespace {

// Numbered from 1 because curses reserves pair 0 for the default colours.
constexpr short kMatchPair = 1;
constexpr short kPromptPair = 2;

// One code point as the palette shows it: what SafeText escapes as its escape (so that no value
// can drive the terminal or reorder the row), malformed or unprintable ones as U+FFFD.
struct Glyph {
  std::u32string text;
  int width = 0;
};

// The width is in terminal columns: an escape takes one per character, a wide character two and a
// combining mark none. wcwidth follows LC_CTYPE, so the UTF-8 locale must be set before this runs.
Glyph Show(char32_t c) {
  Glyph glyph;
  if (NeedsEscape(c)) {
    std::string escape;
    AppendVisibleEscape(c, escape);
    for (const char e : escape) glyph.text += static_cast<char32_t>(e);
    glyph.width = static_cast<int>(glyph.text.size());
    return glyph;
  }
  int width = wcwidth(static_cast<wchar_t>(c));
  if (width < 0) {
    c = typs::utf8::kReplacementCharacter;
    width = 1;
  }
  glyph.text = c;
  glyph.width = width;
  return glyph;
}

// Splits text with the same CodePoints as MatchedCodePoints does, so index i here and flag i there
// mean the same character.
std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (const char32_t c : typs::utf8::CodePoints(utf8)) out += c;
  return out;
}

// Measures the glyphs as shown, escapes included, not the raw code points.
int Width(const std::u32string& text) {
  int width = 0;
  for (const char32_t c : text) width += Show(c).width;
  return width;
}

void Put(const std::u32string& text) {
  if (text.empty()) return;
  std::wstring wide(text.begin(), text.end());
  waddnwstr(stdscr, wide.c_str(), static_cast<int>(wide.size()));
}

// Writes `text` from the cursor into at most `columns` columns, with `attributes`, and
// `matchAttributes` on the code points flagged in `matched`; a text cut short ends in '…'.
// Returns the columns written.
int PutCell(const std::u32string& text, const std::vector<bool>* matched, int columns,
            attr_t attributes, attr_t matchAttributes) {
  const int total = Width(text);
  // A text that is too wide gives up one column for the ellipsis: 12 columns of text in a cell of
  // 10 get a budget of 9. With no columns the budget is -1, and nothing is written.
  const int budget = total > columns ? columns - 1 : columns;
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph glyph = Show(text[i]);
    // A wide glyph is never split, so the result can be a column short of the cell; callers pad
    // from the returned count.
    if (used + glyph.width > budget) break;
    const bool hit = matched != nullptr && i < matched->size() && (*matched)[i];
    attrset(hit ? matchAttributes : attributes);
    Put(glyph.text);
    used += glyph.width;
  }
  // Keeps the ellipsis and the caller's padding out of the match colour when the last glyph was a
  // match.
  attrset(attributes);
  if (total > columns && columns > 0) {
    Put(U"\u2026");
    ++used;
  }
  return used;
}

// The spaces take the current attributes, which carries a reversed row's bar across the gap.
void PadTo(int used, int columns) {
  for (int i = used; i < columns; ++i) addch(' ');
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The -1 is the terminal's own background, which curses accepts only once default colours are
// enabled, so the terminal has to be opened first.
PaletteView::PaletteView(bool color) : color_(color) {
  if (color_) {
    init_pair(kMatchPair, COLOR_YELLOW, -1);
    init_pair(kPromptPair, COLOR_CYAN, -1);
  }
}

// A rows_ of 0 means everything below top_. The region is also clipped to the screen: 12 rows from
// row 14 of a 24-line screen leave 10.
int PaletteView::Rows() const {
  const int below = std::max(0, LINES - top_);
  return rows_ > 0 ? std::min(rows_, below) : below;
}

// Two rows go to the query and the status line; Apply also uses this count as its page size.
size_t PaletteView::ListRows() const { return Rows() > 2 ? static_cast<size_t>(Rows() - 2) : 0; }

void PaletteView::Draw(const PaletteFrame& frame) {
  const int rowsShown = Rows();
  const int top = top_;
  if (rows_ == 0 && top_ == 0) {
    erase();
  } else {
    // Only the palette's own rows are cleared, so what the terminal shows outside them stays.
    for (int r = 0; r < rowsShown; ++r) {
      move(top + r, 0);
      clrtoeol();
    }
  }
  const int columns = COLS;
  const RankedHits& hits = *frame.hits;

  // The hit list: rows 1 to LINES-2.
  const size_t rows = ListRows();
  first_ = hits.FirstVisible(first_, rows);
  const size_t last = std::min(hits.size(), first_ + rows);
  struct Row {
    std::u32string title, location, category;
  };
  std::vector<Row> shown;
  int titleWidth = 0, locationWidth = 0;
  // Only the visible rows are decoded and measured, so the column widths fit the hits on screen
  // and can change on scrolling.
  for (size_t i = first_; i < last; ++i) {
    const Hit& hit = hits[i];
    const std::string* title = hit.Find("Title");
    const std::string* location = hit.Find("Location");
    const std::string* category = hit.Find("Category");
    Row row{Decode(title ? *title : ""), Decode(location ? *location : ""),
            Decode(category ? *category : "")};
    titleWidth = std::max(titleWidth, Width(row.title));
    locationWidth = std::max(locationWidth, Width(row.location));
    shown.push_back(std::move(row));
  }
  // The marker takes 2 columns; the title gets up to half the rest, the location up to a third.
  const int room = std::max(0, columns - 2);
  // Of 80 columns, 78 are room. With locations 20 wide, the title may take max(39, 78-20-16) = 42,
  // which leaves 12 for the category after two gaps of 2.
  titleWidth = std::min(titleWidth, std::max(room / 2, room - locationWidth - 2 - 12 - 2));
  // A list's lines are their titles alone: the numbers and the one category say nothing.
  if (frame.lines) titleWidth = room;
  // Uses the title width already limited above, so a short title column leaves the location more
  // than its third.
  locationWidth = std::min(locationWidth, std::max(room / 3, room - titleWidth - 2 - 12 - 2));
  const attr_t matchAttributes =
      color_ ? (A_BOLD | COLOR_PAIR(kMatchPair)) : (A_BOLD | A_UNDERLINE);
  const size_t selectedIndex = hits.selected();
  for (size_t i = 0; i < shown.size(); ++i) {
    const size_t index = first_ + i;
    const bool selected = index == selectedIndex;
    const attr_t base = selected ? A_REVERSE : A_NORMAL;
    move(top + static_cast<int>(i) + 1, 0);
    attrset(base);
    const bool marked = frame.marks != nullptr && frame.marks->Has(hits[index]);
    addstr(selected ? (marked ? ">*" : "> ") : (marked ? " *" : "  "));
    const std::string* title = hits[index].Find("Title");
    // Matches against the text that was searched, since the query line may be edited before its
    // new hits arrive.
    const std::vector<bool> matched =
        MatchedCodePoints(frame.match, frame.searchedText, title ? *title : "", frame.wholeWords);
    int left = room;
    int used =
        PutCell(shown[i].title, &matched, std::min(titleWidth, left), base, base | matchAttributes);
    PadTo(used, std::min(titleWidth, left));
    left -= std::min(titleWidth, left);
    // A further column needs its gap of two and at least one column of text.
    if (left > 2 && !frame.lines) {
      addstr("  ");
      left -= 2;
      const int width = std::min(locationWidth, left);
      PadTo(PutCell(shown[i].location, nullptr, width, base, base), width);
      left -= width;
    }
    if (left > 2 && !frame.lines) {
      addstr("  ");
      left -= 2;
      // Only the selected row is padded to the edge, to complete its reversed bar; the other rows
      // were cleared above.
      PadTo(PutCell(shown[i].category, nullptr, left, base, base), selected ? left : 0);
    }
    attrset(A_NORMAL);
  }
  // An empty list means "no hits" only once the search has ended without a problem; until then
  // hits may still come.
  if (hits.size() == 0 && !frame.running && frame.problem.empty() && rows > 0) {
    mvaddstr(top + 1, 2, "No hits.");
  }

  // The status line.
  if (rowsShown >= 2) {
    std::string status;
    if (!frame.problem.empty()) {
      status = frame.problem;
    } else {
      status = Count(hits.size(), "hit", "hits");
      if (frame.catalogSize) {
        status +=
            " of " + (frame.lines
                          ? Count(static_cast<size_t>(*frame.catalogSize), "line", "lines")
                          : Count(static_cast<size_t>(*frame.catalogSize), "entry", "entries"));
      }
      if (frame.marks != nullptr && frame.marks->size() > 0) {
        status += " (" + std::to_string(frame.marks->size()) + " marked)";
      }
      status += frame.running   ? " \u00B7 searching\u2026"
                : frame.reading ? " \u00B7 reading\u2026"
                                : " \u00B7 done";
      if (frame.lineLimit) {
        status += ", stopped at the limit of " + std::to_string(*frame.lineLimit) + " lines";
      }
    }
    const std::string keys = "\u2191\u2193 select \u00B7 Enter choose \u00B7 Esc quit";
    const std::u32string statusText = Decode(status), keysText = Decode(keys);
    move(top + rowsShown - 1, 0);
    attrset(A_REVERSE);
    int used = PutCell(statusText, nullptr, columns, A_REVERSE, A_REVERSE);
    const int keysWidth = Width(keysText);
    // The key help is right-aligned, and dropped unless two columns stay free between it and the
    // status. Setting used to columns then makes the last PadTo write nothing.
    if (used + 2 + keysWidth <= columns) {
      PadTo(used, columns - keysWidth);
      PutCell(keysText, nullptr, keysWidth, A_REVERSE, A_REVERSE);
      used = columns;
    }
    PadTo(used, columns);
    attrset(A_NORMAL);
  }

  // The query line, last, so the cursor stays on it.
  const std::u32string& text = frame.line->text();
  const size_t cursor = frame.line->cursor();
  move(top, 0);
  attrset(color_ ? (A_BOLD | COLOR_PAIR(kPromptPair)) : A_BOLD);
  addstr("> ");
  attrset(A_NORMAL);
  // Scrolled so that the cursor is in view, with a column to spare for it.
  const int space = std::max(1, columns - 3);
  // The first code point shown. With 80 columns, space is 77: for 100 one-column characters and
  // the cursor at the end, start stops at 23 and the cursor lands in column 2 + 77 = 79, the last
  // one.
  size_t start = 0;
  while (start < cursor && Width(text.substr(start, cursor - start)) > space) ++start;
  while (start < text.size() && IsZeroWidth(text[start])) ++start;
  int cursorColumn = 2 + Width(text.substr(start, cursor - start));
  int used = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const Glyph glyph = Show(text[i]);
    if (used + glyph.width > space) break;
    Put(glyph.text);
    used += glyph.width;
  }
  // Has to follow all other output, because refresh leaves the terminal's cursor at the last
  // position; the limit keeps it on a very narrow screen.
  move(top, std::min(cursorColumn, std::max(0, columns - 1)));
  refresh();
}

}  // namespace palette_search
