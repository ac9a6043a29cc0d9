// The entries marked with Tab in a multi-select palette (-m), kept across queries in the order
// they were marked, and the identity by which a hit is found again in another search's hits.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_HIT_MARKS_H
#define TOOLS_PALETTE_SEARCH_PALETTE_HIT_MARKS_H

#include <set>
#include <string>
#include <vector>

#include "output/hit_format.h"

namespace palette_search {

// What tells one entry from another: its title, location and category (a list's lines have
// their numbers as locations, so repeated lines stay apart).
std::string HitKey(const Hit& hit);

class HitMarks {
 public:
  // Marks `hit`, or unmarks it when it was marked.
  void Toggle(const Hit& hit);
  bool Has(const Hit& hit) const { return keys_.count(HitKey(hit)) != 0; }
  size_t size() const { return marked_.size(); }
  // In the order they were marked.
  const std::vector<Hit>& InOrder() const { return marked_; }

 private:
  std::vector<Hit> marked_;
  std::set<std::string> keys_;
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_HIT_MARKS_H
