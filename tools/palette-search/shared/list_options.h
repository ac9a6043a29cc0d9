// The options of a list of lines on standard input and of the palette's fzf-like habits.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_LIST_OPTIONS_H
#define TOOLS_PALETTE_SEARCH_SHARED_LIST_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

namespace palette_search {

// The palette's height: rows, or a percentage of the terminal's; none: the whole screen.
struct Height {
  uint32_t value = 0;
  bool percent = false;
};

struct ListOptions {
  // --lines: standard input is a list of lines; --read0: of NUL-separated ones. Without either,
  // a pipe or a file on standard input is one when no catalog or query file reads it.
  bool lines = false;
  bool read0 = false;
  uint64_t lineLimit = 0;  // --line-limit; 0: the run-time's limit
  bool multi = false;      // -m: Tab marks, Enter prints every marked entry
  std::optional<Height> height;
  bool printQuery = false;  // --print-query: the query line first
  bool selectOne = false;   // -1: a single hit is chosen without the palette
  bool exitZero = false;    // -0: no hit exits at once
};

// Parses "N" or "N%" (N from 1; a percentage at most 100); throws a usage error otherwise.
Height ParseHeight(const std::string& text);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_LIST_OPTIONS_H
