// The hits of the interactive palette's current search, best first, and the selection among
// them.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_RANKED_HITS_H
#define TOOLS_PALETTE_SEARCH_PALETTE_RANKED_HITS_H

#include <cstddef>
#include <optional>
#include <vector>

#include "output/hit_format.h"

namespace palette_search {

// Hits ordered by score, highest first; hits of equal score keep the order they arrived in.
// The selection stays on the top hit until the user moves it; after that it stays on the hit
// the user chose while later batches are ranked in around it.
class RankedHits {
 public:
  void Clear();
  void Add(std::vector<Hit> batch);

  size_t size() const { return hits_.size(); }
  const Hit& operator[](size_t index) const { return hits_[index].hit; }
  size_t Arrival(size_t index) const { return hits_[index].arrival; }  // order of arrival, from 0

  // The selected hit's index; 0 when there are no hits.
  size_t selected() const;
  // Moves the selection by `delta` rows, stopping at the first and the last hit.
  void Move(long delta);
  // Puts the selection on the hit at `index`, as if the user had moved to it.
  void Select(size_t index);

  // The first row to show in a window of `rows` rows so that the selection is in view, given the
  // first row shown before (the list scrolls only as far as it must).
  size_t FirstVisible(size_t previousFirst, size_t rows) const;

 private:
  struct Ranked {
    Hit hit;
    size_t arrival = 0;
  };
  std::vector<Ranked> hits_;
  size_t arrivals_ = 0;
  std::optional<size_t> chosen_;  // the arrival number of the hit the user moved to
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_RANKED_HITS_H
