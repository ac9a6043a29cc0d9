/*
 * Loads a bounded XML text, parses a private copy of it with pugixml and gives strict readers for
 * attributes, attribute lists and text. Load must succeed first: it validates the bytes, parses in
 * place and checks the top level, which sets the root that reading starts from. pugixml leaves
 * references unexpanded, so attribute values and ordinary text go through Decode. Failures are
 * turned into a byte offset in the caller's text and end in FailAtOffset, which stores the message
 * and yields false for the caller to pass on.
 */
#include "xml_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "utf.h"

namespace krsearch {
namespace {

// Element and attribute names of pugixml's nodes point into the parsed buffer; these flags keep
// every reference unexpanded (decoded by XmlInput itself), keep white-space-only text (texts are
// exact), report a DOCTYPE instead of skipping it, and report top-level text instead of
// dropping it.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata |
    pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment;

// Bounds how much of a name from the input is quoted in a message: 64 bytes appear whole, while
// longer names are cut and end in "...".
constexpr size_t kMaxQuotedName = 64;
constexpr ptrdiff_t kMaxReferenceLength = 64;

// Bytes of non-ASCII characters count as well, so a reference with such a name is reported as an
// undefined entity, not as a stray '&'. NUL does not count, which stops Decode's scan at the end
// of the string.
constexpr bool IsReferenceChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '_' || c == '-' || c == '.' || c == ':' || (static_cast<unsigned char>(c) & 0x80);
}

std::string Shorten(std::string_view text) {
  if (text.size() <= kMaxQuotedName) return std::string(text);
  return std::string(text.substr(0, typs::utf8::PrefixLength(text, kMaxQuotedName))) + "...";
}

// Folds only A to Z, independent of the locale, so "utf-8" matches "UTF-8".
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string XmlInput::Describe(pugi::xml_node element) {
  return "<" + Shorten(element.name()) + ">";
}

bool XmlInput::Load(const char* text, size_t maxBytes) {
  // Offset 0 keeps FailAtOffset from looking at any text, since its loop then runs zero times.
  if (text == nullptr) return FailAtOffset(0, "no XML text given (null)");
  // Looks no further than one byte past the bound, however long the text is.
  size_ = strnlen(text, maxBytes + 1);
  text_ = text;
  // The extra byte tells a text at the limit from a longer one: with a limit of 10, a text of 10
  // bytes gives 10, and one of 11 or 5000 bytes gives 11.
  if (size_ > maxBytes) {
    return FailAtOffset(
        maxBytes, "XML text is longer than the limit of " + std::to_string(maxBytes) + " bytes");
  }
  std::string_view view(text, size_);
  TextError textError;
  // Runs before the byte order mark is removed, so this offset already counts from the start of
  // the caller's text. Offsets taken from `buffer_` later need `bom_` added.
  if (!ValidateXmlUtf8(view, &textError)) return FailAtOffset(textError.offset, textError.reason);
  if (view.starts_with("\xEF\xBB\xBF")) bom_ = 3;
  buffer_.assign(view.substr(bom_));
  // The terminating NUL is part of the buffer, so pugixml keeps the last character of the text.
  pugi::xml_parse_result result = document_.load_buffer_inplace(buffer_.data(), buffer_.size() + 1,
                                                                kParseOptions, pugi::encoding_utf8);
  if (!result) {
    // Running out of memory says nothing about the text, so it is thrown instead of being reported
    // as malformed XML.
    if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    size_t offset = result.offset < 0 ? 0 : static_cast<size_t>(result.offset);
    // The parser was given one byte more than the text, the NUL, so its offset is held to the end
    // of the text.
    if (offset > buffer_.size()) offset = buffer_.size();
    return FailAtOffset(bom_ + offset, std::string("malformed XML: ") + result.description());
  }
  return CheckTopLevel();
}

bool XmlInput::CheckTopLevel() {
  // Cleared after any accepted node, blank text included, so even a line break before the XML
  // declaration makes it fail.
  bool first = true;
  for (pugi::xml_node child : document_.children()) {
    switch (child.type()) {
      case pugi::node_declaration:
        if (!first) return Fail(child, "the XML declaration must come first");
        if (!CheckDeclaration(child)) return false;
        break;
      case pugi::node_doctype:
        return Fail(child, "DOCTYPE is refused: no DTD or entity declaration is processed");
      case pugi::node_element:
        if (root_) return Fail(child, "more than one document element");
        root_ = child;
        break;
      case pugi::node_pcdata: {
        std::string_view value = child.value();
        bool blank = true;
        for (char c : value) blank = blank && IsXmlSpace(c);
        if (blank) break;
        return Fail(child, "text outside the document element");
      }
      default:
        return Fail(child, "text outside the document element");
    }
    first = false;
  }
  // With parse_fragment pugixml accepts a document without an element, so its absence has to be
  // found here. The failure is placed at the end of the text.
  if (!root_) return FailAtOffset(size_, "no document element");
  return true;
}

bool XmlInput::CheckDeclaration(pugi::xml_node declaration) {
  for (pugi::xml_attribute attribute : declaration.attributes()) {
    std::string_view name = attribute.name();
    std::string_view value = attribute.value();
    if (name == "version") {
      if (value != "1.0") return Fail(declaration, "only XML version 1.0 is read");
    } else if (name == "encoding") {
      if (!EqualsIgnoringAsciiCase(value, "UTF-8")) {
        return Fail(declaration,
                    "encoding \"" + Shorten(value) + "\" is refused: the text is UTF-8");
      }
    } else if (name != "standalone") {
      return Fail(declaration, "unknown setting \"" + Shorten(name) + "\" in the XML declaration");
    }
  }
  return true;
}

bool XmlInput::Fail(pugi::xml_node node, std::string_view reason) {
  return FailAtOffset(OffsetOfNode(node), reason);
}

// Finds a node by where its name or value points into `buffer_`. For <query> at the buffer's start
// the name is at 1, and stepping back over '<' gives 0, or 3 in the caller's text after a byte
// order mark.
size_t XmlInput::OffsetOfNode(pugi::xml_node node) const {
  const char* begin = buffer_.data();
  const char* end = begin + buffer_.size();
  const char* where = node.type() == pugi::node_element || node.type() == pugi::node_declaration
                          ? node.name()
                          : node.value();
  if (where >= begin && where <= end) {
    size_t offset = static_cast<size_t>(where - begin);
    // An element's name follows its '<' ("<?" for a declaration).
    if (node.type() == pugi::node_element && offset >= 1) offset -= 1;
    if (node.type() == pugi::node_declaration && offset >= 2) offset -= 2;
    return bom_ + offset;
  }
  // Reached when the string lies outside the buffer, as the static empty string that pugixml gives
  // for a missing name or value does. If the parser's own offset does not help either, the
  // parent's position stands in, and 0 at the top.
  ptrdiff_t debug = node.offset_debug();
  if (debug >= 0 && static_cast<size_t>(debug) <= buffer_.size()) {
    return bom_ + static_cast<size_t>(debug);
  }
  return node.parent() ? OffsetOfNode(node.parent()) : 0;
}

bool XmlInput::FailAtPointer(const char* where, pugi::xml_node fallback, std::string_view reason) {
  const char* begin = buffer_.data();
  if (where >= begin && where <= begin + buffer_.size()) {
    return FailAtOffset(bom_ + static_cast<size_t>(where - begin), reason);
  }
  return Fail(fallback, reason);
}

bool XmlInput::FailAtOffset(size_t offset, std::string_view reason) {
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < size_; ++i) {
    if (text_[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  error_ = "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1) +
           " (byte offset " + std::to_string(offset) + "): ";
  error_.append(reason);
  return false;
}

// Fills `values[i]` for `names[i]`, so `values` must be at least as long as `names` and arrive
// with its entries unset: a set entry is taken for a duplicate. Absent attributes stay unset, for
// the caller to judge. Empty spans refuse every attribute.
bool XmlInput::ReadAttributes(pugi::xml_node element, std::span<const char* const> names,
                              std::span<std::optional<std::string>> values) {
  for (pugi::xml_attribute attribute : element.attributes()) {
    size_t index = 0;
    while (index < names.size() && std::strcmp(names[index], attribute.name()) != 0) ++index;
    if (index == names.size()) {
      return FailAtPointer(
          attribute.name(), element,
          "unknown attribute \"" + Shorten(attribute.name()) + "\" on " + Describe(element));
    }
    if (values[index]) {
      return FailAtPointer(
          attribute.name(), element,
          "attribute \"" + Shorten(attribute.name()) + "\" given twice on " + Describe(element));
    }
    values[index].emplace();
    if (!Decode(attribute.value(), true, element, &*values[index])) return false;
  }
  return true;
}

bool XmlInput::ReadAttributeList(pugi::xml_node element, bool valueRequired,
                                 std::vector<ListedAttribute>* list) {
  bool ok = ForEachChildElement(element, [&](pugi::xml_node child) {
    if (std::strcmp(child.name(), "attribute") != 0) {
      return Fail(child, "unknown element " + Describe(child) + " in " + Describe(element));
    }
    static constexpr std::array<const char*, 2> kAttributeNames = {"name", "value"};
    std::array<std::optional<std::string>, 2> values;
    if (!ReadAttributes(child, kAttributeNames, values)) return false;
    if (!values[0]) return Fail(child, "<attribute> needs a name attribute");
    if (valueRequired && !values[1]) return Fail(child, "<attribute> needs a value attribute");
    // The callback fails for whatever child element it is given, so success means there was none.
    if (!ForEachChildElement(child, [&](pugi::xml_node inner) {
          return Fail(inner, "<attribute> holds nothing, not " + Describe(inner));
        })) {
      return false;
    }
    list->push_back({std::move(*values[0]), std::move(values[1])});
    return true;
  });
  if (!ok) return false;
  // Sorting keeps the duplicate test linear-logarithmic for lists with many attributes.
  std::vector<std::string_view> names;
  names.reserve(list->size());
  // The views point into the strings of `*list`, so they are taken only once the list has stopped
  // growing.
  for (const ListedAttribute& attribute : *list) names.push_back(attribute.name);
  std::sort(names.begin(), names.end());
  // Equal names are neighbours after sorting: "a", "b", "a" becomes "a", "a", "b". The names are
  // already decoded, so "a" and "&#97;" count as the same.
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
    return Fail(element, "one attribute name given twice in one " + Describe(element));
  }
  return true;
}

// Text may come in several nodes, so the pieces are appended: a<![CDATA[&]]>b yields "a&b". CDATA
// is copied as it stands, because '&' starts no reference there.
bool XmlInput::ReadText(pugi::xml_node element, std::string* text) {
  text->clear();
  for (pugi::xml_node child : element.children()) {
    switch (child.type()) {
      case pugi::node_pcdata:
        if (!Decode(child.value(), false, child, text)) return false;
        break;
      case pugi::node_cdata:
        text->append(child.value());
        break;
      case pugi::node_element:
        return Fail(child, Describe(element) + " holds text only, not " + Describe(child));
      default:
        return Fail(child, Describe(element) + " holds text only");
    }
  }
  return true;
}

// Appends to `out` without clearing it, copying whole runs between references. In "a&lt;b" the run
// "a" is copied, '<' is added and a new run starts at "b". On failure `out` keeps what was added
// so far.
bool XmlInput::Decode(const char* raw, bool attributeValue, pugi::xml_node node, std::string* out) {
  const char* run = raw;  // start of the characters not yet copied
  const char* p = raw;
  for (; *p != 0; ++p) {
    if (*p == '<' && attributeValue) {
      return FailAtPointer(p, node, "'<' must be written &lt; in an attribute value");
    }
    if (*p != '&') continue;
    out->append(run, p);
    const char* start = p;
    // A reference is a short run of name characters closed by ';'; the bound keeps a text of
    // many '&' linear.
    const char* semicolon = p + 1;
    while (semicolon - p <= kMaxReferenceLength && IsReferenceChar(*semicolon)) ++semicolon;
    // The scan stopped at something other than ';', or found nothing between '&' and ';'. Up to 64
    // characters fit in between.
    if (*semicolon != ';' || semicolon == p + 1) {
      return FailAtPointer(start, node, "'&' that starts no reference (write &amp;)");
    }
    std::string_view name(p + 1, static_cast<size_t>(semicolon - p - 1));
    if (name == "amp") {
      out->push_back('&');
    } else if (name == "lt") {
      out->push_back('<');
    } else if (name == "gt") {
      out->push_back('>');
    } else if (name == "quot") {
      out->push_back('"');
    } else if (name == "apos") {
      out->push_back('\'');
    } else if (name.starts_with('#')) {
      // Only a lower-case 'x' marks hexadecimal: "&#x41;" gives 4 * 16 + 1 = 65, 'A', while in
      // "&#X41;" the 'X' is refused as a decimal digit.
      const bool hex = name.size() > 1 && name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t codePoint = 0;
      // Catches "&#;" and "&#x;", where the loop would leave code point 0 without seeing a digit.
      bool valid = !digits.empty();
      for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
          digit = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
          valid = false;
          break;
        }
        codePoint = codePoint * (hex ? 16 : 10) + digit;
        // Testing after each digit also prevents overflow: from at most 0x10FFFF, the next step
        // reaches no more than 0x10FFFFF, which fits in 32 bits.
        if (codePoint > 0x10FFFF) {
          valid = false;
          break;
        }
      }
      if (!valid) return FailAtPointer(start, node, "malformed character reference");
      // Load's validation saw only the characters of the reference, not the one it names, so
      // "&#0;" or "&#xD800;" has to be refused here.
      if (!IsXmlChar(codePoint)) {
        return FailAtPointer(start, node, "character reference to a character XML forbids");
      }
      typs::utf8::Append(codePoint, out);
    } else {
      return FailAtPointer(start, node,
                           "undefined entity &" + Shorten(name) +
                               "; (only &amp; &lt; &gt; &quot; &apos; and character references "
                               "are expanded)");
    }
    // The loop's own increment then steps past the ';'. Expanded characters are not scanned again,
    // so "&amp;lt;" yields the text "&lt;".
    p = semicolon;
    run = p + 1;
  }
  // Copies what follows the last reference, or the whole string when it held none.
  out->append(run, p);
  return true;
}

}  // namespace krsearch
