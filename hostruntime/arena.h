// Storage for many small immutable byte strings: blocks that never move, so that pointers into
// them stay valid for the arena's life, and one allocation per block instead of per string.
#ifndef HOSTRUNTIME_ARENA_H
#define HOSTRUNTIME_ARENA_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "page_memory.h"

namespace tyrt {

class Arena {
 public:
  Arena() = default;
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      FreeBlocks();
      blocks_ = std::move(other.blocks_);
      next_ = other.next_;
      left_ = other.left_;
      stored_ = other.stored_;
      expectedGrowth_ = other.expectedGrowth_;
      preparedEnd_ = other.preparedEnd_;
      other.blocks_.clear();
      other.next_ = other.preparedEnd_ = nullptr;
      other.left_ = other.stored_ = 0;
    }
    return *this;
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { FreeBlocks(); }

  // A copy of `bytes` that lives as long as the arena.
  const char* Store(std::string_view bytes) {
    if (bytes.size() > left_) NewBlock(bytes.size());
    if (next_ + bytes.size() > preparedEnd_) PreparePages(bytes.size());
    char* stored = next_;
    if (!bytes.empty()) std::memcpy(stored, bytes.data(), bytes.size());
    next_ += bytes.size();
    left_ -= bytes.size();
    stored_ += bytes.size();
    return stored;
  }

  // How many times what is stored so far the arena expects to hold in the end (0: unknown).
  // Where that fills a huge page of a large block, the page is taken whole.
  void ExpectGrowth(double growth) { expectedGrowth_ = growth; }

 private:
  struct Block {
    char* bytes;
    size_t size;
  };
  // The first block is small, for the many small catalogs; later ones are large arrays.
  static constexpr size_t kFirstBlockBytes = size_t{1} << 18;

  void NewBlock(size_t atLeast) {
    const size_t size = std::max(blocks_.empty() ? kFirstBlockBytes : kLargeArrayBytes, atLeast);
    blocks_.reserve(blocks_.size() + 1);
    next_ = static_cast<char*>(AllocateArray(size));
    blocks_.push_back({next_, size});
    left_ = size;
    preparedEnd_ = size < kLargeArrayBytes ? next_ + size : next_;
  }

  // Decides the pages of the huge page that the next `bytes` reach into.
  void PreparePages(size_t bytes) {
    const Block& block = blocks_.back();
    while (next_ + bytes > preparedEnd_) {
      const auto from = static_cast<size_t>(preparedEnd_ - block.bytes);
      const double expected = static_cast<double>(stored_) * expectedGrowth_;
      if (expected >=
          static_cast<double>(stored_ + (from - (next_ - block.bytes)) + kHugePageBytes)) {
        UseHugePages(block.bytes, block.size, from, from + kHugePageBytes);
      }
      preparedEnd_ += kHugePageBytes;
    }
  }

  void FreeBlocks() noexcept {
    for (const Block& block : blocks_) FreeArray(block.bytes, block.size);
    blocks_.clear();
  }

  std::vector<Block> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t stored_ = 0;
  double expectedGrowth_ = 0;
  char* preparedEnd_ = nullptr;  // where the pages of the last block are not yet decided
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_ARENA_H
