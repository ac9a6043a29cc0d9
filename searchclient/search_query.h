// The parsed query: every text it hands out is its own UTF-16 copy, alive until its release.
#ifndef SEARCHCLIENT_SEARCH_QUERY_H
#define SEARCHCLIENT_SEARCH_QUERY_H

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "KRSearchClient.h"
#include "cursor.h"

namespace krsearch {

class XmlInput;

class QueryTerm final : public SearchTerm {
 public:
  explicit QueryTerm(std::u16string text) : text_(std::move(text)) {}
  const char16_t* Text() override { return text_.c_str(); }

 private:
  std::u16string text_;
};

class QueryTermList final : public SearchTermList {
 public:
  SearchTerm* NextTerm(bool first) override;
  std::vector<QueryTerm>& terms() { return terms_; }

 private:
  std::vector<QueryTerm> terms_;
  Cursor cursor_;
};

class QueryDomain final : public SearchDomain {
 public:
  explicit QueryDomain(std::u16string name) : name_(std::move(name)) {}
  const char16_t* Name() override { return name_.c_str(); }
  // The value of the attribute named exactly `name`; null when absent or `name` is null.
  const char16_t* Attribute(const char16_t* name) override;

  std::vector<std::pair<std::u16string, std::u16string>>& attributes() { return attributes_; }

 private:
  std::u16string name_;
  std::vector<std::pair<std::u16string, std::u16string>> attributes_;
};

class Query final : public SearchQuery {
 public:
  bool OptionA() override { return optionA_; }
  bool OptionB() override { return optionB_; }
  SearchDomain* NextDomain(bool first) override;
  const char16_t* NextKind(bool first) override;
  SearchTermList* Terms() override { return terms_ ? &*terms_ : nullptr; }

  // Fills this query from a loaded query document; false with the reason in `input`.
  bool Read(XmlInput& input);

 private:
  bool ReadDomain(XmlInput& input, pugi::xml_node element);
  bool ReadTerms(XmlInput& input, pugi::xml_node element);

  bool optionA_ = false;
  bool optionB_ = false;
  std::vector<QueryDomain> domains_;
  std::vector<std::u16string> kinds_;
  std::optional<QueryTermList> terms_;
  Cursor domainCursor_;
  Cursor kindCursor_;
};

}  // namespace krsearch

#endif  // SEARCHCLIENT_SEARCH_QUERY_H
