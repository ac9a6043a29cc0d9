// Runs one search through the library's exports, as a host does, and feeds the hit lists to an
// output sink.
#ifndef TOOLS_PALETTE_SEARCH_BATCH_SEARCH_RUNNER_H
#define TOOLS_PALETTE_SEARCH_BATCH_SEARCH_RUNNER_H

#include <string>
#include <vector>

#include "output/hit_format.h"
#include "output/output_sink.h"
#include "shared/library_loader.h"
#include "shared/options.h"

namespace palette_search {

// Opens a session, runs the search that `options` asks for (synchronous, or asynchronous with
// batches), closes the session and finishes the sink. A synchronous search that may find more
// hits than one hit list holds (--max 0 or above kMaxBatchHits, over a catalog larger than
// that or of unknown size) is run in batches of kMaxBatchHits instead, so that every hit is
// printed and none is kept longer than its batch. Returns 0 (the sink counts the hits). Throws
// a failure for any result code of the library, for a query the library did not use (`origin` names
// the query in the message) and for a search that stopped on its own; throws ToolError with exit
// code 130, after finishing the sink, when Ctrl-C stopped an asynchronous search.
int RunSearch(const LoadedModules& modules, const Options& options, const std::string& queryXml,
              const std::string& origin, OutputSink& sink);

// Whether a synchronous search with `queryXml` finds at least one hit. Throws as RunSearch.
bool AnyHits(const LoadedModules& modules, const std::string& queryXml);

// The most hits a batch is asked for. The search client reads at most 64 MiB of hit-list XML at
// once; an entry of the reference run-time has at most 4,096 bytes of fields, each byte written
// in at most 6 (`&quot;`), so with the names and the score a hit takes under 25,000 bytes, and
// 2,048 of them under 52 MB. A larger --batch is delivered in batches of this size.
inline constexpr uint32_t kMaxBatchHits = 2048;

// The batch size a search asks the library for, when `requested` was asked for.
uint32_t DeliveredBatchSize(uint32_t requested);
// The first `max` hits of a synchronous search with `queryXml`. Throws as RunSearch.
std::vector<Hit> FirstHits(const LoadedModules& modules, const std::string& queryXml, uint32_t max);

// The sentence for a nonzero result of SyncSearch or AsyncSearch.
std::string DescribeResult(int32_t result);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_BATCH_SEARCH_RUNNER_H
