/*
 * Parses hit-list XML in two phases: the whole document is first gathered into a vector of hits,
 * and the visitor sees them only once every element has passed. XmlInput does the XML work and
 * holds the reason for a refusal, which ReadHitList copies out for its caller. ReadOneHit fills
 * one hit and leaves the score text to ParseScore, which is stricter than from_chars about
 * spelling.
 */
#include "hit_list_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "xml_input.h"

namespace krsearch {
namespace {

struct ReadHit {
  double score = 0.0;
  std::vector<ListedAttribute> attributes;
};

bool ReadOneHit(XmlInput& input, pugi::xml_node element, ReadHit* hit) {
  static constexpr std::array<const char*, 1> kHitNames = {"score"};
  std::array<std::optional<std::string>, 1> score;
  if (!input.ReadAttributes(element, kHitNames, score)) return false;
  if (!score[0]) return input.Fail(element, "<hit> needs a score attribute");
  if (!ParseScore(*score[0], &hit->score)) {
    return input.Fail(element, "score is not a number in range (nor NaN, INF, -INF)");
  }
  return input.ReadAttributeList(element, false, &hit->attributes);
}

}  // namespace

bool ParseScore(std::string_view text, double* score) {
  if (text == "NaN") {
    *score = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (text == "INF" || text == "-INF") {
    *score = text[0] == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
    return true;
  }
  // Decimal forms only: from_chars alone would also take "inf", "nan" and hexadecimal digits.
  size_t i = text.starts_with('-') ? 1 : 0;
  // A digit must follow the optional minus, so "-", ".5" and "+1" are all refused.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  for (char c : text.substr(i)) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      return false;
    }
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *score, std::chars_format::general);
  // The character filter lets "1-2" through, but parsing stops after the 1 and the leftover text
  // refuses it; "1e999" is refused as out of range.
  return ec == std::errc() && ptr == end;
}

bool ReadHitList(const char* xml, KRSearch_HitVisitor visitor, void* context, std::string* error) {
  XmlInput input;
  std::vector<ReadHit> hits;
  bool ok = input.Load(xml, kMaxHitListXmlBytes);
  if (ok) {
    pugi::xml_node root = input.Root();
    if (std::strcmp(root.name(), "hits") != 0) {
      ok = input.Fail(root, "the document element must be <hits>, not " + XmlInput::Describe(root));
    } else {
      ok = input.ReadAttributes(root, {}, {}) &&
           input.ForEachChildElement(root, [&](pugi::xml_node child) {
             if (std::strcmp(child.name(), "hit") != 0) {
               return input.Fail(child,
                                 "unknown element " + XmlInput::Describe(child) + " in <hits>");
             }
             // The hit is added before it is read, so a failure leaves it half filled in `hits`,
             // which is then dropped unreported.
             return ReadOneHit(input, child, &hits.emplace_back());
           });
    }
  }
  if (!ok) {
    *error = input.error();
    return false;
  }
  // Both arrays are refilled for each hit and point into `hits`, so a visitor has to copy whatever
  // it wants to keep after its call.
  std::vector<const char*> names;
  std::vector<const char*> values;
  for (const ReadHit& hit : hits) {
    names.clear();
    values.clear();
    for (const ListedAttribute& attribute : hit.attributes) {
      names.push_back(attribute.name.c_str());
      values.push_back(attribute.value ? attribute.value->c_str() : nullptr);
    }
    visitor(context, hit.score, names.size(), names.data(), values.data());
  }
  return true;
}

}  // namespace krsearch
