#include "async_search.h"

#include <new>

#include "KRSearchClient.h"
#include "client_results.h"
#include "query_translation.h"
#include "search_worker.h"
#include "worker_registry.h"

namespace typs {

int32_t RunAsyncSearch(SearchSession* session, const char* queryXml, SearchCallback callback,
                       uint32_t maxHits, uint32_t batchSize) {
  // An abort requested before this call never reaches the new search, even when it starts none.
  SetAbortRequested(session, false);
  SearchQuery* query = nullptr;
  // A query left null is found unusable, unless the parse ran out of memory: that says nothing
  // about the query and is reported (no worker, no callback).
  const bool parseOutOfMemory =
      KRSearch_ParseQueryFromXML(queryXml, &query) == kClientOutOfMemory && query == nullptr;
  const HostQueryOutcome outcome =
      parseOutOfMemory ? HostQueryOutcome{} : PrepareHostQuery(session, query);
  int32_t result = 0;
  if (parseOutOfMemory) {
    result = kSearchOutOfMemory;
  } else if (outcome.status == HostQueryOutcome::Status::kHostRefused) {
    result = outcome.hostResult;
  } else if (outcome.status == HostQueryOutcome::Status::kReady) {
    AsyncSearchParams* params = new (std::nothrow)
        AsyncSearchParams{session, callback, outcome.includeDuplicates, maxHits, batchSize};
    if (params == nullptr) {
      KRSearch_ReleaseQuery(query);
      return kSearchOutOfMemory;  // the host keeps the new query; no worker, no callback
    }
    RetainSession(session);  // the worker's hold, dropped right before its final callback
    // No callback will come for a search that did not start: say so, or a caller waiting for
    // the final callback would wait for ever. Lack of memory or of threads is the usual cause.
    if (!StartSearchThread(params)) result = kSearchOutOfMemory;
  }
  // The worker never uses the query: all it needs reached the host or the record.
  KRSearch_ReleaseQuery(query);
  return result;
}

}  // namespace typs
