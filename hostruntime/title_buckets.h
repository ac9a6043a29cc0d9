// A part's entries by their titles' hashes, while a catalog is read: the lists that namesakes
// are found from.
#ifndef HOSTRUNTIME_TITLE_BUCKETS_H
#define HOSTRUNTIME_TITLE_BUCKETS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_memory.h"

namespace tyrt {

// A title's place in the tables that find namesakes: its hash, and its entry.
struct HashedTitle {
  uint32_t hash;   // the low half of the hash; the bucket stands for the top bits
  uint32_t entry;  // in the catalog
};

// Titles are spread over this many buckets by hash while they are read, so that namesakes are
// found bucket by bucket, each in a table small enough for the cache: at a million entries a
// single table would miss the cache on nearly every title.
constexpr size_t kTitleBuckets = 256;

// A part's entries by their titles' hashes: the buckets' lists in one mapping of their own, each
// with a run of room. 256 lists growing on the heap would grow their thread's heap a page at a
// time, and glibc makes each such step an mprotect, which stops the page faults of every other
// thread (1,100 of them at a million entries). A list that outgrows its room goes on in a vector.
class TitleBuckets {
 public:
  TitleBuckets() = default;
  TitleBuckets(const TitleBuckets&) = delete;
  TitleBuckets& operator=(const TitleBuckets&) = delete;
  ~TitleBuckets() { UnmapPages(block_, blockBytes_); }

  // Room for `perBucket` entries in each list; once, before any Add.
  void Reserve(size_t perBucket) {
    room_ = std::max<size_t>(perBucket, 16);
    // Runs of whole pages, where a run is worth it, so that a list's pages can be given back
    // as soon as it is read.
    constexpr size_t kPageEntries = 4096 / sizeof(uint32_t);
    if (room_ >= 2 * kPageEntries) room_ = (room_ + kPageEntries - 1) / kPageEntries * kPageEntries;
    blockBytes_ = kTitleBuckets * room_ * sizeof(uint32_t);
    block_ = static_cast<uint32_t*>(MapPages(blockBytes_));
  }

  void Add(size_t bucket, uint32_t entry) {
    uint32_t& size = sizes_[bucket];
    if (size < room_) {
      block_[bucket * room_ + size] = entry;
    } else {
      overflow_[bucket].push_back(entry);
    }
    ++size;
  }

  size_t Size(size_t bucket) const { return sizes_[bucket]; }

  // The bucket's entries in the order they were added.
  uint32_t At(size_t bucket, size_t i) const {
    return i < room_ ? block_[bucket * room_ + i] : overflow_[bucket][i - room_];
  }

  // The bucket's list is read: what it has beyond its room goes back at once.
  void Release(size_t bucket) { std::vector<uint32_t>().swap(overflow_[bucket]); }
  // The lists of `count` buckets from `first` on are read: their pages go back, in one call
  // (each call makes every thread of the process flush its address cache).
  void ReleaseRooms(size_t first, size_t count) {
    if (block_ != nullptr) ReleasePages(block_ + first * room_, count * room_ * sizeof(uint32_t));
  }

 private:
  uint32_t* block_ = nullptr;
  size_t blockBytes_ = 0;
  size_t room_ = 0;
  uint32_t sizes_[kTitleBuckets] = {};
  std::vector<uint32_t> overflow_[kTitleBuckets];
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_TITLE_BUCKETS_H
