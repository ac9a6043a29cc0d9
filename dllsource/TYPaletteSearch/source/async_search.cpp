#include "async_search.h"

namespace typs {

// Placeholder until the search worker exists: clears the abort flag and starts nothing.
int32_t RunAsyncSearch(SearchSession* session, const char* /*queryXml*/, SearchCallback /*callback*/,
                       uint32_t /*maxHits*/, uint32_t /*batchSize*/) {
  SetAbortRequested(session, false);
  return 0;
}

}  // namespace typs
