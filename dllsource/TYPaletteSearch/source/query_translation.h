// Turns a parsed query into exactly one host query; shared by the synchronous and the
// asynchronous search.
#ifndef TYPALETTESEARCH_QUERY_TRANSLATION_H
#define TYPALETTESEARCH_QUERY_TRANSLATION_H

#include <cstdint>

#include "KRSearchClient.h"
#include "search_session.h"

namespace typs {

// What the host searches; the query names it by the enumerator's name.
enum class ResultKind : int32_t { Control = 0, Function = 1, ControlAndFunction = 2 };

// True when `query` (may be null) has a domain named exactly "Palette"; the first such domain
// is then stored through `domain` when it is not null. False leaves `domain` untouched.
bool FindPaletteDomain(SearchQuery* query, SearchDomain** domain);

// True when one of the query's kind strings, in order, is a known kind; it is then stored
// through `kind`. False leaves `kind` untouched.
bool ReadResultKind(SearchQuery* query, ResultKind* kind);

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
