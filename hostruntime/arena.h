// Storage for many small immutable byte strings: blocks that never move, so that pointers into
// them stay valid for the arena's life, and one allocation per block instead of per string.
#ifndef HOSTRUNTIME_ARENA_H
#define HOSTRUNTIME_ARENA_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace tyrt {

class Arena {
 public:
  // A copy of `bytes` that lives as long as the arena.
  const char* Store(std::string_view bytes) {
    if (bytes.size() > left_) {
      const size_t size = std::max(kBlockBytes, bytes.size());
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = blocks_.back().get();
      left_ = size;
    }
    char* stored = next_;
    if (!bytes.empty()) std::memcpy(stored, bytes.data(), bytes.size());
    next_ += bytes.size();
    left_ -= bytes.size();
    return stored;
  }

 private:
  // Large enough that a block's bookkeeping is negligible, small enough to waste little.
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_ARENA_H
