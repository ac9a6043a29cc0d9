/*
 * Looks for fixed names in a parsed query by stepping through its domains and kinds, passing true
 * on the first call of each walk and false after. ReadUsableQuery runs both lookups with the term
 * check between them and returns at the first gap. The name table serves both directions, kind to
 * name and name to kind.
 */
#include "usable_query.h"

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
    {u"Control", ResultKind::kControl},
    {u"Function", ResultKind::kFunction},
    {u"ControlAndFunction", ResultKind::kControlAndFunction},
};

}  // namespace

const char16_t* ResultKindName(ResultKind kind) {
  for (const KindName& k : kKindNames) {
    if (k.kind == kind) return k.name;
  }
  return kKindNames[0].name;  // unreachable for the three enumerators
}

bool FindPaletteDomain(SearchQuery* query, SearchDomain** domain) {
  if (query == nullptr) return false;
  for (SearchDomain* d = query->NextDomain(true); d != nullptr; d = query->NextDomain(false)) {
    // Name() must not be null, as CompareOrdinal reads it at once; "palette" does not match.
    if (CompareOrdinal(d->Name(), kPaletteDomain) == 0) {
      if (domain != nullptr) *domain = d;
      return true;
    }
  }
  return false;
}

bool ReadResultKind(SearchQuery* query, ResultKind* kind) {
  if (query == nullptr) return false;
  // The query's order decides, not the table's: "Foo", "Function", "Control" gives kFunction.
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

QueryLack ReadUsableQuery(SearchQuery* query, UsableQuery* usable) {
  SearchDomain* palette = nullptr;
  // A null query returns here, so the calls on it below need no check.
  if (!FindPaletteDomain(query, &palette)) return QueryLack::kPaletteDomain;
  SearchTermList* terms = query->Terms();
  if (terms == nullptr) return QueryLack::kTerm;
  SearchTerm* firstTerm = terms->NextTerm(true);
  if (firstTerm == nullptr) return QueryLack::kTerm;
  ResultKind kind = ResultKind::kControl;
  if (!ReadResultKind(query, &kind)) return QueryLack::kKind;
  // Written only after the last check, so an early return leaves the caller's struct unchanged.
  usable->palette = palette;
  usable->firstTerm = firstTerm;
  usable->kind = kind;
  return QueryLack::kNothing;
}

}  // namespace typs
