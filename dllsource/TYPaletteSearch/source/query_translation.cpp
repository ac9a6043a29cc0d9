#include "query_translation.h"

#include "host_functions.h"
#include "wide_string.h"

namespace typs {
namespace {

constexpr char16_t kPaletteDomain[] = u"Palette";

struct KindName {
  const char16_t* name;
  ResultKind kind;
};
// Tested in this order; the first equal name wins.
constexpr KindName kKindNames[] = {
    {u"Control", ResultKind::Control},
    {u"Function", ResultKind::Function},
    {u"ControlAndFunction", ResultKind::ControlAndFunction},
};

}  // namespace

bool FindPaletteDomain(SearchQuery* query, SearchDomain** domain) {
  if (query == nullptr) return false;
  for (SearchDomain* d = query->NextDomain(true); d != nullptr; d = query->NextDomain(false)) {
    if (CompareOrdinal(d->Name(), kPaletteDomain) == 0) {
      if (domain != nullptr) *domain = d;
      return true;
    }
  }
  return false;
}

bool ReadResultKind(SearchQuery* query, ResultKind* kind) {
  if (query == nullptr) return false;
  for (const char16_t* s = query->NextKind(true); s != nullptr; s = query->NextKind(false)) {
    for (const KindName& k : kKindNames) {
      if (CompareOrdinal(s, k.name) == 0) {
        *kind = k.kind;
        return true;
      }
    }
  }
  return false;
}

HostQueryOutcome PrepareHostQuery(SearchSession* session, SearchQuery* query) {
  HostQueryOutcome outcome;
  SearchDomain* domain = nullptr;
  if (!FindPaletteDomain(query, &domain)) return outcome;
  SearchTermList* terms = query->Terms();
  if (terms == nullptr) return outcome;
  SearchTerm* firstTerm = terms->NextTerm(true);
  if (firstTerm == nullptr) return outcome;
  ResultKind kind = ResultKind::Control;
  if (!ReadResultKind(query, &kind)) return outcome;

  const char16_t* filter = domain->Attribute(u"FilterCategory");
  // The sign of the comparison reaches the host as it is; anything but "false" is nonzero.
  const int32_t filterCategory = filter == nullptr ? 1 : CompareOrdinal(filter, u"false");
  // The client is asked in this order: OptionB, OptionA, then the term's text.
  const bool optionB = query->OptionB();
  const bool optionA = query->OptionA();
  const char16_t* text = firstTerm->Text();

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
