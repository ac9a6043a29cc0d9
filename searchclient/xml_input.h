// A hostile-input-safe XML document: validated, parsed with pugixml, read with exact positions.
#ifndef SEARCHCLIENT_XML_INPUT_H
#define SEARCHCLIENT_XML_INPUT_H

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/xml_limits.h"

namespace krsearch {

// True for the four XML white-space characters.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One <attribute name="..." value="..."/> of an element's attribute list.
struct ListedAttribute {
  std::string name;
  std::optional<std::string> value;  // nullopt: the value attribute is absent
};

// One XML document read from a caller's NUL-terminated text.
//
// Load accepts only well-formed UTF-8 within a size bound, refuses any DOCTYPE (so no DTD or
// entity declaration is ever processed) and leaves every reference in place; the readers below
// expand the five predefined entities and character references and refuse every other
// reference. Every failure records one reason with its line, column and byte offset.
class XmlInput {
 public:
  XmlInput() = default;
  XmlInput(const XmlInput&) = delete;
  XmlInput& operator=(const XmlInput&) = delete;

  // Reads `text` (null is refused) of at most `maxBytes` bytes. False: see error().
  bool Load(const char* text, size_t maxBytes);

  // The document element, after a successful Load.
  pugi::xml_node Root() const { return root_; }

  // Records `reason` at the position of `node` and yields false.
  bool Fail(pugi::xml_node node, std::string_view reason);

  // The decoded values of `element`'s attributes, whose names must be among `names` and appear
  // at most once; `values` is index-aligned with `names`, nullopt for an absent one.
  bool ReadAttributes(pugi::xml_node element, std::span<const char* const> names,
                      std::span<std::optional<std::string>> values);

  // Reads the children of `element` (a <hit>, a <domain>) as its attribute list, in order, into
  // `list`: each must be an empty <attribute> with a name and, when `valueRequired`, a value.
  // Any other child, or one name given twice in the list, fails.
  bool ReadAttributeList(pugi::xml_node element, bool valueRequired,
                         std::vector<ListedAttribute>* list);

  // The decoded character data of `element`, which may hold text and CDATA but no element.
  bool ReadText(pugi::xml_node element, std::string* text);

  // Calls `visit(child)` for every child element of `parent`, in order, and yields false as
  // soon as it does; any text but white space between the children is refused.
  template <typename Visit>
  bool ForEachChildElement(pugi::xml_node parent, Visit&& visit);

  // The reason of the last failure.
  const std::string& error() const { return error_; }

  // "<name>" of `element` for messages, shortened when long.
  static std::string Describe(pugi::xml_node element);

 private:
  bool FailAtOffset(size_t offset, std::string_view reason);
  bool FailAtPointer(const char* where, pugi::xml_node fallback, std::string_view reason);
  size_t OffsetOfNode(pugi::xml_node node) const;
  bool CheckTopLevel();
  bool CheckDeclaration(pugi::xml_node declaration);
  // Expands references in `raw` into `out`; an attribute value also refuses a literal '<'.
  bool Decode(const char* raw, bool attributeValue, pugi::xml_node node, std::string* out);

  const char* text_ = nullptr;  // the caller's text, for line and column
  size_t size_ = 0;
  size_t bom_ = 0;      // bytes of a leading byte-order mark, skipped
  std::string buffer_;  // the text that pugixml parses in place
  pugi::xml_document document_;
  pugi::xml_node root_;
  std::string error_;
};

template <typename Visit>
bool XmlInput::ForEachChildElement(pugi::xml_node parent, Visit&& visit) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) {
      if (!visit(child)) return false;
      continue;
    }
    if (child.type() == pugi::node_pcdata) {
      std::string_view value = child.value();
      bool blank = true;
      for (char c : value) blank = blank && IsXmlSpace(c);
      if (blank) continue;
    }
    return Fail(child, "text is not allowed directly in " + Describe(parent));
  }
  return true;
}

}  // namespace krsearch

#endif  // SEARCHCLIENT_XML_INPUT_H
