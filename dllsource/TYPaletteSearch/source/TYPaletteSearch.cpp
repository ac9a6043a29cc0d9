// The library's search exports. Each catches every exception at the boundary: no exception
// ever reaches the host.
#include "TYPaletteSearch.h"

#include <new>

#include "async_search.h"
#include "host_functions.h"
#include "search_session.h"
#include "sync_search.h"

extern "C" {

SearchSession* InitSearch(void* hostContext) {
  SearchSession* session = nullptr;
  try {
    session = new SearchSession;
  } catch (...) {
    return nullptr;  // the host is not called when there is no record to keep its search
  }
  session->hostSearch = PaletteSearchNew(hostContext, kPaletteSearchMode);
  session->hostContext = hostContext;
  return session;
}

int32_t FinishSearch(SearchSession* session) {
  typs::CloseSession(session);  // closes now, or after the final callback of a running worker
  return 0;
}

int32_t AbortAsyncSearch(SearchSession* session) {
  if (session == nullptr) return kSearchInvalidArgument;
  typs::SetAbortRequested(session, true);
  return 0;
}

int32_t SyncSearch(SearchSession* session, const char* queryXml, char** resultXml,
                   uint32_t maxHits) {
  if (queryXml == nullptr || resultXml == nullptr || session == nullptr) {
    return kSearchInvalidArgument;
  }
  try {
    return typs::RunSyncSearch(session, queryXml, resultXml, maxHits);
  } catch (...) {
    return kSearchOutOfMemory;
  }
}

int32_t AsyncSearch(SearchSession* session, const char* queryXml, SearchCallback callback,
                    uint32_t maxHits, uint32_t batchSize) {
  if (queryXml == nullptr || session == nullptr) return kSearchInvalidArgument;
  try {
    return typs::RunAsyncSearch(session, queryXml, callback, maxHits, batchSize);
  } catch (...) {
    return kSearchOutOfMemory;
  }
}

}  // extern "C"
