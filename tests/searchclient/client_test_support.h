// Small owners and readers shared by the search-client tests.
#ifndef TESTS_SEARCHCLIENT_CLIENT_TEST_SUPPORT_H
#define TESTS_SEARCHCLIENT_CLIENT_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"

namespace krsearch_test {

// Ties the client's release functions to unique_ptr and turns its objects into plain values that
// tests can compare. A parsed query is owned by a QueryPtr and flattened by View, while CollectHit
// gathers what a reader reports through its callback. Both copy the strings, so the results
// outlive the query or the callback's arguments. Utf8 brings UTF-16 text into the narrow form that
// ReadHit stores.
struct QueryRelease {
  void operator()(SearchQuery* query) const { KRSearch_ReleaseQuery(query); }
};
using QueryPtr = std::unique_ptr<SearchQuery, QueryRelease>;

struct HitListRelease {
  void operator()(SearchHitList* list) const { KRSearch_ReleaseHitList(list); }
};
using HitListPtr = std::unique_ptr<SearchHitList, HitListRelease>;

// The default deleter would call delete on the text, which has to go back through KRSearch_Release
// instead.
struct XmlRelease {
  void operator()(char* xml) const { KRSearch_Release(xml); }
};
using XmlPtr = std::unique_ptr<char, XmlRelease>;

// The query of `xml`, or null; `code` receives the result.
inline QueryPtr Parse(const std::string& xml, int32_t* code = nullptr) {
  // Starts as null so that a parse that stores nothing yields an empty QueryPtr, whose deleter is
  // then not run.
  SearchQuery* query = nullptr;
  int32_t result = KRSearch_ParseQueryFromXML(xml.c_str(), &query);
  if (code != nullptr) *code = result;
  return QueryPtr(query);
}

inline std::u16string Str(const char16_t* text) {
  // The marker keeps null distinct from an empty string; building a u16string from null would be
  // undefined.
  return text == nullptr ? std::u16string(u"<null>") : std::u16string(text);
}

// Everything a query hands out through its enumerations.
struct QueryView {
  bool option_a = false;
  bool option_b = false;
  std::vector<std::u16string> domains;
  std::vector<std::u16string> kinds;
  std::optional<std::vector<std::u16string>> terms;
  bool operator==(const QueryView&) const = default;
};

inline QueryView View(SearchQuery* query) {
  QueryView view;
  view.option_a = query->OptionA();
  view.option_b = query->OptionB();
  for (SearchDomain* d = query->NextDomain(true); d != nullptr; d = query->NextDomain(false)) {
    view.domains.push_back(d->Name());
  }
  for (const char16_t* k = query->NextKind(true); k != nullptr; k = query->NextKind(false)) {
    view.kinds.push_back(k);
  }
  if (SearchTermList* list = query->Terms()) {
    // Engaged before the walk, so an empty term list gives an empty vector while a missing list
    // stays nullopt.
    view.terms.emplace();
    for (SearchTerm* t = list->NextTerm(true); t != nullptr; t = list->NextTerm(false)) {
      view.terms->push_back(t->Text());
    }
  }
  return view;
}

// A hit as a reader reports it.
struct ReadHit {
  double score = 0;
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> values;
};

inline void CollectHit(void* context, double score, size_t count, const char* const* names,
                       const char* const* values) {
  // The context must be the address of a std::vector<ReadHit>; the cast cannot check it.
  auto* hits = static_cast<std::vector<ReadHit>*>(context);
  ReadHit& hit = hits->emplace_back();
  hit.score = score;
  for (size_t i = 0; i < count; ++i) {
    hit.names.emplace_back(names[i]);
    // A null value becomes nullopt, which keeps it apart from an empty one.
    hit.values.push_back(values[i] == nullptr ? std::nullopt
                                              : std::optional<std::string>(values[i]));
  }
}

// The UTF-8 form of well-formed UTF-16.
inline std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600. The second unit is not checked, hence the need for well-formed input.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace krsearch_test

#endif  // TESTS_SEARCHCLIENT_CLIENT_TEST_SUPPORT_H
