#include "query_translation.h"

#include "host_functions.h"
#include "usable_query/wide_string.h"

namespace typs {

HostQueryOutcome PrepareHostQuery(SearchSession* session, SearchQuery* query) {
  HostQueryOutcome outcome;
  UsableQuery usable;
  if (ReadUsableQuery(query, &usable) != QueryLack::kNothing) return outcome;
  SearchDomain* domain = usable.palette;
  const ResultKind kind = usable.kind;

  const char16_t* filter = domain->Attribute(u"FilterCategory");
  // The sign of the comparison reaches the host as it is; anything but "false" is nonzero.
  const int32_t filterCategory = filter == nullptr ? 1 : CompareOrdinal(filter, u"false");
  // The client is asked in this order: OptionB, OptionA, then the term's text. The order is
  // what a search client sees of the library, so it is kept fixed, not left to the order in
  // which a compiler evaluates the arguments of the host call below.
  const bool optionB = query->OptionB();
  const bool optionA = query->OptionA();
  const char16_t* text = usable.firstTerm->Text();

  const int32_t hostResult =
      HostSetQuery(session, text, static_cast<int32_t>(kind), optionA ? 1 : 0, optionB ? 1 : 0,
                   filterCategory);
  if (hostResult != 0) {
    outcome.status = HostQueryOutcome::Status::kHostRefused;
    outcome.hostResult = hostResult;
    return outcome;
  }
  const char16_t* duplicate = domain->Attribute(u"Duplicate");
  outcome.includeDuplicates =
      duplicate != nullptr && CompareOrdinal(duplicate, u"false") == 0 ? 0 : 1;
  outcome.status = HostQueryOutcome::Status::kReady;
  return outcome;
}

}  // namespace typs
