// Any byte string given as query XML either parses into a query whose every enumeration ends,
// or fails with a reason and no query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"

namespace {

size_t Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Touches every code unit of every string the query hands out.
size_t Walk(SearchQuery* query) {
  size_t units = query->OptionA() + query->OptionB();
  for (SearchDomain* d = query->NextDomain(true); d != nullptr; d = query->NextDomain(false)) {
    units += Length(d->Name());
    if (const char16_t* value = d->Attribute(u"FilterCategory")) units += Length(value);
    if (const char16_t* value = d->Attribute(d->Name())) units += Length(value);
  }
  for (const char16_t* k = query->NextKind(true); k != nullptr; k = query->NextKind(false)) {
    units += Length(k);
  }
  if (SearchTermList* terms = query->Terms()) {
    for (SearchTerm* t = terms->NextTerm(true); t != nullptr; t = terms->NextTerm(false)) {
      units += Length(t->Text());
    }
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  SearchQuery* query = nullptr;
  const int32_t code = KRSearch_ParseQueryFromXML(xml.c_str(), &query);
  if ((code == 0) != (query != nullptr)) std::abort();
  if (code != 0 && KRSearch_LastError()[0] == 0) std::abort();  // a failure always says why
  if (query != nullptr) {
    volatile size_t units = Walk(query);
    (void)units;
  }
  KRSearch_ReleaseQuery(query);
  return 0;
}
