// Writes to standard output that report a failed write at once, with its reason.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_CHECKED_OUTPUT_H
#define TOOLS_PALETTE_SEARCH_SHARED_CHECKED_OUTPUT_H

#include <cstdio>
#include <string_view>

namespace palette_search {

// Writes `text` to `out`. Throws a failure, "cannot write <what> to standard output: <reason>",
// when the write fails; the reason is read right after the failed call, on the thread that made
// it (errno is per thread, and the hits of an asynchronous search are written on the library's
// worker).
void WriteChecked(std::FILE* out, std::string_view text, std::string_view what);

// Flushes `out`, and throws as above when the flush fails or an earlier write to `out` failed.
void FlushChecked(std::FILE* out, std::string_view what);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_CHECKED_OUTPUT_H
