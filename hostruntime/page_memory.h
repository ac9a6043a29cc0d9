// Pages for a catalog's large arrays: mapped on their own, in transparent huge pages where the
// system offers them (a huge page costs one fault where its small pages cost one each, and is
// unmapped as quickly), and plain small pages for page-backed lists. Smaller arrays come from
// common/large_blocks, which keeps those of 128 KiB or more out of malloc too.
#ifndef HOSTRUNTIME_PAGE_MEMORY_H
#define HOSTRUNTIME_PAGE_MEMORY_H

#include <cstddef>
#include <new>

namespace tyrt {

// Arrays of at least this many bytes are mapped on their own, aligned to huge pages.
inline constexpr size_t kLargeArrayBytes = size_t{4} << 20;

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// `bytes` of memory, aligned for any type; throws std::bad_alloc.
void* AllocateArray(size_t bytes);
// Asks for huge pages in [from, to) of what AllocateArray(bytes) gave, before that range is first
// written; `from` and `to` are multiples of kHugePageBytes. Small arrays stay as they are.
void UseHugePages(void* memory, size_t bytes, size_t from, size_t to) noexcept;
// Frees what AllocateArray(bytes) gave.
void FreeArray(void* memory, size_t bytes) noexcept;
// Gives the pages of an array beyond its first `usedBytes` back to the system, so that a huge
// page only partly used costs no more than the small pages it holds; the memory stays usable,
// and reads as zeros until written again.
void ReleaseUnusedPages(void* memory, size_t usedBytes, size_t bytes) noexcept;

// Pages of their own, whatever the size (a multiple of the page size is used); throw
// std::bad_alloc. Released pages stay usable and read as zeros until written again.
void* MapPages(size_t bytes);
void UnmapPages(void* memory, size_t bytes) noexcept;
void ReleasePages(void* memory, size_t bytes) noexcept;  // the whole pages inside the range

// A standard allocator over AllocateArray.
template <typename T>
struct ArrayAllocator {
  using value_type = T;
  ArrayAllocator() = default;
  template <typename U>
  ArrayAllocator(const ArrayAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateArray(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeArray(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const ArrayAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_PAGE_MEMORY_H
