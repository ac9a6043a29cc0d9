/*
 * One mutex guards a list of slots, one for each range, which readers advance through Claim and
 * Split cuts in two. Since a split lowers the end of the range it cuts, a bound may be out of date
 * after the next split, and readers must claim again before going further.
 */
#include "file_ranges.h"

#include <algorithm>
#include <numeric>

namespace tyrt {

FileRanges::FileRanges(uint64_t size, size_t threads, size_t most, uint64_t leastSplit)
    : most_(std::max(most, threads)), leastSplit_(std::max<uint64_t>(leastSplit, 2)) {
  threads = std::max<size_t>(threads, 1);
  slots_.reserve(most_);
  for (size_t t = 0; t < threads; ++t) {
    // Neighbours compute their shared edge alike, so rounding leaves no gap: 100 bytes for 3
    // threads give 0-33, 33-66 and 66-100.
    const uint64_t begin = size * t / threads;
    const uint64_t end = size * (t + 1) / threads;
    slots_.push_back({begin, end, begin, t + 1 == threads});
  }
}

FileRanges::Range FileRanges::First(size_t thread) const {
  std::lock_guard<std::mutex> guard(lock_);
  return {thread, slots_[thread].begin};
}

void FileRanges::Done(size_t range) {
  std::lock_guard<std::mutex> guard(lock_);
  // With nothing left unclaimed, Split passes this range over.
  slots_[range].claimed = std::max(slots_[range].claimed, slots_[range].end);
}

FileRanges::Bound FileRanges::Claim(size_t range, uint64_t readTo) {
  std::lock_guard<std::mutex> guard(lock_);
  Slot& slot = slots_[range];
  slot.claimed = std::max(slot.claimed, readTo);
  if (refusedAt_ == UINT64_MAX) return {slot.end, slot.last};
  // Lines from the refused one on are nobody's: the last range too stops there.
  const bool after = slot.begin >= refusedAt_;
  return {after ? slot.begin : std::min(slot.end, refusedAt_), false, after};
}

std::optional<FileRanges::Range> FileRanges::Split() {
  std::lock_guard<std::mutex> guard(lock_);
  if (stopped_ || slots_.size() >= most_) return std::nullopt;
  // The range with the most left; the last range's end is the file's size as it was found.
  Slot* victim = nullptr;
  uint64_t most = 0;
  for (Slot& slot : slots_) {
    // Bytes after a refused line are nobody's to read.
    const uint64_t end = std::min(slot.end, refusedAt_);
    const uint64_t left = end > slot.claimed ? end - slot.claimed : 0;
    if (left > most) {
      most = left;
      victim = &slot;
    }
  }
  if (victim == nullptr || most < leastSplit_) return std::nullopt;
  // Claimed to 40 with an end of 100, 60 bytes are left and the new range starts at 70. As
  // leastSplit_ is at least 2, neither half is empty.
  const uint64_t middle = victim->claimed + most / 2;
  const Slot half{middle, victim->end, middle, victim->last};
  victim->end = middle;
  victim->last = false;
  slots_.push_back(half);
  return Range{slots_.size() - 1, middle};
}

void FileRanges::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  stopped_ = true;
}

void FileRanges::Refuse(uint64_t at) {
  std::lock_guard<std::mutex> guard(lock_);
  // The smallest offset wins, whatever order the threads report in.
  refusedAt_ = std::min(refusedAt_, at);
}

std::vector<size_t> FileRanges::FileOrder() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<size_t> order(slots_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Split appends its ranges, so index order is not file order: 0-50 and 50-100, the first then
  // split at 25, give 0, 2, 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return slots_[a].begin < slots_[b].begin; });
  return order;
}

}  // namespace tyrt
