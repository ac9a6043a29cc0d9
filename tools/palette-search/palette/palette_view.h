// Draws the interactive palette: the query line, the ranked hits and the status line.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_PALETTE_VIEW_H
#define TOOLS_PALETTE_SEARCH_PALETTE_PALETTE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "palette/hit_marks.h"
#include "palette/match_positions.h"
#include "palette/query_line.h"
#include "palette/ranked_hits.h"

namespace palette_search {

// What one frame shows.
struct PaletteFrame {
  const QueryLine* line = nullptr;
  const RankedHits* hits = nullptr;
  std::string searchedText;  // the text of the search whose hits are shown
  bool wholeWords = false;
  bool running = false;
  std::string problem;                 // shown in the status line instead of the counts
  std::optional<int64_t> catalogSize;  // entries in the host's catalog, when it tells
  MatchPositionsFunction match = nullptr;
  bool lines = false;                 // the entries are a list's lines: counted as lines
  bool reading = false;               // more lines may come
  std::optional<uint64_t> lineLimit;  // the list stopped at this many lines
  const HitMarks* marks = nullptr;    // with -m
};

class PaletteView {
 public:
  explicit PaletteView(bool color);
  // Draws `frame` on the window's rows [top, top + rows) (rows 0: to the window's last row) and
  // leaves the cursor on the query line.
  void Draw(const PaletteFrame& frame);
  // Rows the hit list has in the current window.
  size_t ListRows() const;
  void SetRegion(int top, int rows) {
    top_ = top;
    rows_ = rows;
  }

 private:
  int Rows() const;  // of the region
  bool color_;
  int top_ = 0;
  int rows_ = 0;
  size_t first_ = 0;  // the hit on the list's first row
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_PALETTE_VIEW_H
