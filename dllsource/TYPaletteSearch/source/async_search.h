// The asynchronous search request.
#ifndef TYPALETTESEARCH_ASYNC_SEARCH_H
#define TYPALETTESEARCH_ASYNC_SEARCH_H

#include <cstdint>

#include "search_session.h"

namespace typs {

// The body of the AsyncSearch export, past its null tests.
int32_t RunAsyncSearch(SearchSession* session, const char* queryXml, SearchCallback callback,
                       uint32_t maxHits, uint32_t batchSize);

}  // namespace typs

#endif  // TYPALETTESEARCH_ASYNC_SEARCH_H
