#include "palette/ranked_hits.h"

#include <algorithm>
#include <cmath>

namespace palette_search {
namespace {

// NaN ranks last, so the order stays strict and weak.
bool Better(double a, double b) {
  if (std::isnan(b)) return !std::isnan(a);
  if (std::isnan(a)) return false;
  return a > b;
}

}  // namespace

void RankedHits::Clear() {
  hits_.clear();
  arrivals_ = 0;
  chosen_.reset();
}

void RankedHits::Add(std::vector<Hit> batch) {
  const size_t before = hits_.size();
  for (Hit& hit : batch) hits_.push_back({std::move(hit), arrivals_++});
  // The batch is ranked on its own, then merged: the list stays sorted and stable.
  const auto middle = hits_.begin() + static_cast<long>(before);
  auto order = [](const Ranked& a, const Ranked& b) { return Better(a.hit.score, b.hit.score); };
  std::stable_sort(middle, hits_.end(), order);
  std::inplace_merge(hits_.begin(), middle, hits_.end(), order);
}

size_t RankedHits::selected() const {
  if (!chosen_) return 0;
  for (size_t i = 0; i < hits_.size(); ++i) {
    if (hits_[i].arrival == *chosen_) return i;
  }
  return 0;
}

void RankedHits::Move(long delta) {
  if (hits_.empty()) return;
  const long last = static_cast<long>(hits_.size()) - 1;
  const long target = std::clamp(static_cast<long>(selected()) + delta, 0L, last);
  chosen_ = hits_[static_cast<size_t>(target)].arrival;
}

void RankedHits::Select(size_t index) {
  if (index < hits_.size()) chosen_ = hits_[index].arrival;
}

size_t RankedHits::FirstVisible(size_t previousFirst, size_t rows) const {
  if (rows == 0 || hits_.empty()) return 0;
  const size_t selection = selected();
  size_t first = std::min(previousFirst, hits_.size() - 1);
  if (selection < first) first = selection;
  if (selection >= first + rows) first = selection - rows + 1;
  // No empty rows below the last hit while earlier hits are out of view.
  if (hits_.size() >= rows) first = std::min(first, hits_.size() - rows);
  return first;
}

}  // namespace palette_search
