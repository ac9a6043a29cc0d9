// The synchronous search: one whole search on the caller's thread.
#ifndef TYPALETTESEARCH_SYNC_SEARCH_H
#define TYPALETTESEARCH_SYNC_SEARCH_H

#include <cstdint>

#include "search_session.h"

namespace typs {

// The body of the SyncSearch export, past its null tests.
int32_t RunSyncSearch(SearchSession* session, const char* queryXml, char** resultXml,
                      uint32_t maxHits);

}  // namespace typs

#endif  // TYPALETTESEARCH_SYNC_SEARCH_H
