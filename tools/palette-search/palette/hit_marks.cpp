#include "palette/hit_marks.h"

#include <algorithm>

namespace palette_search {

std::string HitKey(const Hit& hit) {
  std::string key;
  for (const char* name : {"Title", "Location", "Category"}) {
    const std::string* value = hit.Find(name);
    key += value != nullptr ? *value : std::string();
    key += '\x1F';  // a unit separator, which no attribute holds (XML has no such character)
  }
  return key;
}

void HitMarks::Toggle(const Hit& hit) {
  const std::string key = HitKey(hit);
  if (keys_.erase(key) != 0) {
    marked_.erase(std::find_if(marked_.begin(), marked_.end(),
                               [&](const Hit& h) { return HitKey(h) == key; }));
    return;
  }
  keys_.insert(key);
  marked_.push_back(hit);
}

}  // namespace palette_search
