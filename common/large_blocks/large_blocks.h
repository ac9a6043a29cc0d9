// Memory for large, short-lived buffers: a batch's hit-list text, a hit list's chunks, a search's
// matches, a catalog reader's blocks. Blocks of kMappedBytes or more are mapped from the system,
// never taken from malloc. glibc raises its mmap threshold to the size of each mapped block that
// free() gives back (up to 32 MiB, with a trim threshold twice that); from then on such buffers
// come from the arenas of the threads that make them, and the arenas keep their free tops
// resident, out of malloc_trim's reach. With a new worker thread for every search, idle memory
// grew by hundreds of MiB a minute under sustained load while the heap in use stayed flat.
// Smaller blocks come from malloc, as usual. Freed mapped blocks are kept for reuse up to a
// bound, as fresh pages cost a fault each.
#ifndef COMMON_LARGE_BLOCKS_LARGE_BLOCKS_H
#define COMMON_LARGE_BLOCKS_LARGE_BLOCKS_H

#include <cstddef>
#include <new>

namespace typs::large_blocks {

// glibc's least mmap threshold: below it malloc never maps, so never raises the threshold.
inline constexpr size_t kMappedBytes = size_t{128} << 10;

// `bytes` of memory aligned for any type, or null when out of memory.
void* Allocate(size_t bytes) noexcept;
// Frees what Allocate gave; null is allowed.
void Free(void* block) noexcept;

// A standard allocator over Allocate, for containers that may grow large.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T) / 2) throw std::bad_alloc();
    void* block = Allocate(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t) noexcept { Free(p); }
  template <typename U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const Allocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace typs::large_blocks

#endif  // COMMON_LARGE_BLOCKS_LARGE_BLOCKS_H
