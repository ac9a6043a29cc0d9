// Runs one search through the library's exports, as a host does, and feeds the hit lists to an
// output sink.
#ifndef TOOLS_PALETTE_SEARCH_SEARCH_RUNNER_H
#define TOOLS_PALETTE_SEARCH_SEARCH_RUNNER_H

#include <string>
#include <vector>

#include "hit_format.h"
#include "library_loader.h"
#include "options.h"
#include "output_sink.h"

namespace palette_search {

// Opens a session, runs the search that `options` asks for (synchronous, or asynchronous with
// batches), closes the session and finishes the sink. Returns 0 (the sink counts the hits). Throws
// a failure for any result code of the library, for a query the library did not use (`origin` names
// the query in the message) and for a search that stopped on its own; throws ToolError with exit
// code 130, after finishing the sink, when Ctrl-C stopped an asynchronous search.
int RunSearch(const LoadedModules& modules, const Options& options, const std::string& queryXml,
              const std::string& origin, OutputSink& sink);

// Whether a synchronous search with `queryXml` finds at least one hit. Throws as RunSearch.
bool AnyHits(const LoadedModules& modules, const std::string& queryXml);

// The first `max` hits of a synchronous search with `queryXml`. Throws as RunSearch.
std::vector<Hit> FirstHits(const LoadedModules& modules, const std::string& queryXml, uint32_t max);

// The sentence for a nonzero result of SyncSearch or AsyncSearch.
std::string DescribeResult(int32_t result);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SEARCH_RUNNER_H
