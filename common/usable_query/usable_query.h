// Whether a parsed query is one the host can be asked: a domain named "Palette", a first term
// and a known kind. The library reads a query this way before it calls the host, and the tool
// checks a query file the same way before it starts a search, so the two can never disagree.
// Uses only the search client's object interfaces, never its exported functions, so that the
// tool, which loads the client at run time, can link it as well as the library.
#ifndef COMMON_USABLE_QUERY_USABLE_QUERY_H
#define COMMON_USABLE_QUERY_USABLE_QUERY_H

#include <cstdint>

#include "KRSearchClient.h"

namespace typs {

// What the host searches; the query names it by the enumerator's name.
enum class ResultKind : int32_t { kControl = 0, kFunction = 1, kControlAndFunction = 2 };

// The kind's name as a query spells it (ASCII).
const char16_t* ResultKindName(ResultKind kind);

// True when `query` (may be null) has a domain named exactly "Palette"; the first such domain
// is then stored through `domain` when it is not null. False leaves `domain` untouched.
bool FindPaletteDomain(SearchQuery* query, SearchDomain** domain);

// True when one of the query's kind strings, in order, is a known kind; it is then stored
// through `kind`. False leaves `kind` untouched.
bool ReadResultKind(SearchQuery* query, ResultKind* kind);

// The parts of a usable query, borrowed from it: valid while the query is.
struct UsableQuery {
  SearchDomain* palette = nullptr;
  SearchTerm* firstTerm = nullptr;
  ResultKind kind = ResultKind::kControl;
};

// The first part that a query lacks, in the order in which they are read.
enum class QueryLack { kNothing, kPaletteDomain, kTerm, kKind };

// Reads the domain, then the term list and its first term, then the kind, stopping at the first
// part missing; fills `usable` only when nothing is missing. `query` may be null (it lacks the
// domain). The client is asked for each part once, in this order, because a search client's
// iterators are stateful and a host developer's test double may record the calls.
QueryLack ReadUsableQuery(SearchQuery* query, UsableQuery* usable);

}  // namespace typs

#endif  // COMMON_USABLE_QUERY_USABLE_QUERY_H
