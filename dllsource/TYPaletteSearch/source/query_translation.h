// Turns a parsed query into exactly one host query; shared by the synchronous and the
// asynchronous search.
#ifndef TYPALETTESEARCH_QUERY_TRANSLATION_H
#define TYPALETTESEARCH_QUERY_TRANSLATION_H

#include <cstdint>

#include "KRSearchClient.h"
#include "search_session.h"
#include "usable_query/usable_query.h"

namespace typs {

struct HostQueryOutcome {
  enum class Status {
    kUnusable,     // the query lacks what the host needs; the host was not called
    kHostRefused,  // PaletteSearchSetQuery returned hostResult (nonzero)
    kReady,        // the host accepted; includeDuplicates applies to every fetch
  };
  Status status = Status::kUnusable;
  int32_t hostResult = 0;
  uint8_t includeDuplicates = 1;
};

// Sets the query on the session's host search with one PaletteSearchSetQuery call, or finds it
// unusable without calling the host. Uses only session->hostSearch; frees nothing.
HostQueryOutcome PrepareHostQuery(SearchSession* session, SearchQuery* query);

}  // namespace typs

#endif  // TYPALETTESEARCH_QUERY_TRANSLATION_H
