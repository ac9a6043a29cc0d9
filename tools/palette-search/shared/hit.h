// A hit as the tool holds it: its score and its attributes, read back from the hit-list XML that
// the library returns.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_HIT_H
#define TOOLS_PALETTE_SEARCH_SHARED_HIT_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/library_loader.h"

namespace palette_search {

struct Hit {
  double score = 0.0;
  // In the order of the hit-list XML; a value is empty when the hit holds a null value.
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;

  // The value of the attribute `name`, or null when the hit has no such attribute or its
  // value is null.
  const std::string* Find(std::string_view name) const;
};

// The hits of a hit-list XML, in document order. Throws a failure with the client's reason
// when the XML cannot be read.
std::vector<Hit> ReadHits(const SearchClient& client, const char* xml);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_HIT_H
