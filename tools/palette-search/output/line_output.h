// Hits printed as lines: a list's lines byte for byte as they came, a catalog's titles alone
// (--format title), one a line, for the next command of a pipe.
#ifndef TOOLS_PALETTE_SEARCH_OUTPUT_LINE_OUTPUT_H
#define TOOLS_PALETTE_SEARCH_OUTPUT_LINE_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "lines/line_reader.h"
#include "output/hit_format.h"
#include "output/output_sink.h"
#include "shared/options.h"

namespace palette_search {

// Hits a batch of a list's batch search.
inline constexpr uint32_t kLinesBatchSize = 1000;

// The text that stands for `hit`: its line as read (from `lines`, by the hit's location) when
// it is an entry of the list, otherwise its title.
std::string LineOf(const Hit& hit, const LineReader* lines);

// Prints each hit's LineOf and a line feed.
std::unique_ptr<OutputSink> MakeLineSink(const SearchClient& client, const LineReader* lines,
                                         std::FILE* out);

// Whether chosen entries are printed as lines: a list's unless another format was asked for, a
// catalog's with --format title.
bool UsesLineOutput(const Options& options, const LineReader* lines);

// As MakeLineSink, with the hit lists read back on a few threads of its own and printed in
// the order they came: for the many hit lists of a large list's batch search.
std::unique_ptr<OutputSink> MakeParallelLineSink(const SearchClient& client,
                                                 const LineReader* lines, std::FILE* out);

// What standard error says when the list stopped at its limit.
std::string LineLimitNotice(uint64_t limit);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_OUTPUT_LINE_OUTPUT_H
