/*
 * Turns a loaded XML query document into UTF-16 objects and steps through them for the caller.
 * Query::Read checks the root and its options, then hands each child element to the branch for its
 * name, while the XML rules and the failure text stay with the XmlInput passed along. The Next
 * methods hand out pointers into the vectors that Read fills, so reading has to be finished before
 * they are used: a later append could move the elements.
 */
#include "search_query.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "utf.h"
#include "xml_input.h"

namespace krsearch {
namespace {

// Works without measuring `b` first: with `a` "ab" and `b` "a", the NUL at b[1] differs from 'b'
// and ends the loop, so nothing past it is read. The final test refuses a `b` that goes on after
// `a` has ended.
bool Equal(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] != a[i] || b[i] == 0) return false;
  }
  return b[i] == 0;
}

bool ReadBoolean(XmlInput& input, pugi::xml_node element, const char* name,
                 const std::optional<std::string>& text, bool* value) {
  // `*value` is left untouched here, so the false comes from the initialisers of the option
  // members.
  if (!text) return true;  // absent: false
  if (*text == "true" || *text == "1") {
    *value = true;
  } else if (*text == "false" || *text == "0") {
    *value = false;
  } else {
    return input.Fail(element,
                      std::string("attribute \"") + name + "\" must be true, false, 1 or 0");
  }
  return true;
}

}  // namespace

SearchTerm* QueryTermList::NextTerm(bool first) {
  size_t index = cursor_.Next(first, terms_.size());
  return index < terms_.size() ? &terms_[index] : nullptr;
}

const char16_t* QueryDomain::Attribute(const char16_t* name) {
  if (name == nullptr) return nullptr;
  for (auto& [key, value] : attributes_) {
    if (Equal(key, name)) return value.c_str();
  }
  return nullptr;
}

SearchDomain* Query::NextDomain(bool first) {
  size_t index = domainCursor_.Next(first, domains_.size());
  return index < domains_.size() ? &domains_[index] : nullptr;
}

const char16_t* Query::NextKind(bool first) {
  size_t index = kindCursor_.Next(first, kinds_.size());
  return index < kinds_.size() ? kinds_[index].c_str() : nullptr;
}

// Nothing is rolled back on failure: domains, kinds and terms read before the fault stay in the
// members.
bool Query::Read(XmlInput& input) {
  pugi::xml_node root = input.Root();
  if (std::strcmp(root.name(), "query") != 0) {
    return input.Fail(root,
                      "the document element must be <query>, not " + XmlInput::Describe(root));
  }
  static constexpr std::array<const char*, 2> kNames = {"optionA", "optionB"};
  std::array<std::optional<std::string>, 2> values;
  if (!input.ReadAttributes(root, kNames, values)) return false;
  if (!ReadBoolean(input, root, kNames[0], values[0], &optionA_)) return false;
  if (!ReadBoolean(input, root, kNames[1], values[1], &optionB_)) return false;

  std::string text;
  return input.ForEachChildElement(root, [&](pugi::xml_node child) {
    std::string_view name = child.name();
    if (name == "domain") return ReadDomain(input, child);
    if (name == "kind") {
      if (!input.ReadAttributes(child, {}, {})) return false;
      if (!input.ReadText(child, &text)) return false;
      kinds_.push_back(Utf8ToUtf16(text));
      return true;
    }
    if (name == "terms") {
      // ReadTerms sets `terms_` before it looks at any child, so even an empty <terms> counts as
      // the first one, and Terms() then yields an empty list instead of null.
      if (terms_) return input.Fail(child, "more than one <terms> in <query>");
      return ReadTerms(input, child);
    }
    return input.Fail(child, "unknown element " + XmlInput::Describe(child) + " in <query>");
  });
}

bool Query::ReadDomain(XmlInput& input, pugi::xml_node element) {
  static constexpr std::array<const char*, 1> kDomainNames = {"name"};
  std::array<std::optional<std::string>, 1> name;
  if (!input.ReadAttributes(element, kDomainNames, name)) return false;
  if (!name[0]) return input.Fail(element, "<domain> needs a name attribute");
  // The reference stays valid because nothing else is added to `domains_` before this method
  // returns.
  QueryDomain& domain = domains_.emplace_back(Utf8ToUtf16(*name[0]));
  std::vector<ListedAttribute> attributes;
  // Passing true makes a missing value a failure, which is what allows `*attribute.value` to be
  // dereferenced below.
  if (!input.ReadAttributeList(element, true, &attributes)) return false;
  domain.attributes().reserve(attributes.size());
  for (const ListedAttribute& attribute : attributes) {
    domain.attributes().emplace_back(Utf8ToUtf16(attribute.name), Utf8ToUtf16(*attribute.value));
  }
  return true;
}

bool Query::ReadTerms(XmlInput& input, pugi::xml_node element) {
  if (!input.ReadAttributes(element, {}, {})) return false;
  QueryTermList& list = terms_.emplace();
  std::string text;
  return input.ForEachChildElement(element, [&](pugi::xml_node child) {
    if (std::strcmp(child.name(), "term") != 0) {
      return input.Fail(child, "unknown element " + XmlInput::Describe(child) + " in <terms>");
    }
    if (!input.ReadAttributes(child, {}, {})) return false;
    if (!input.ReadText(child, &text)) return false;
    list.terms().emplace_back(Utf8ToUtf16(text));
    return true;
  });
}

}  // namespace krsearch
