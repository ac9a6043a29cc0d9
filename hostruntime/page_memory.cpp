/*
 * Hands out memory by size: arrays below kLargeArrayBytes come from large_blocks, larger ones from
 * a private mapping aligned to a huge page. Nothing records which way an array was made, so
 * FreeArray, UseHugePages and ReleaseUnusedPages work it out again from `bytes`, which must be the
 * value given to AllocateArray. MapPages and UnmapPages form a separate pair under the same rule.
 */
#include "page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "large_blocks/large_blocks.h"

namespace tyrt {
namespace {

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

size_t SmallPageBytes() {
  static const size_t bytes = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return bytes;
}

}  // namespace

void* AllocateArray(size_t bytes) {
  if (bytes < kLargeArrayBytes) {
    void* memory = typs::large_blocks::Allocate(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  // Mapped a huge page larger, then cut to a huge page's alignment, so that every huge page of
  // the array can be one.
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();  // no mapping is that large
  const size_t size = RoundUp(bytes, kHugePageBytes);
  // With 2 MiB huge pages and a size of 6 MiB, 8 MiB are mapped. If they start at 3 MiB, the array
  // begins at 4 MiB, and 1 MiB is cut off at each end.
  void* mapped = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = RoundUp(start, kHugePageBytes);
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (const uintptr_t end = start + size + kHugePageBytes; end > aligned + size) {
    ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  }
  return reinterpret_cast<void*>(aligned);
}

void FreeArray(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kLargeArrayBytes) {
    typs::large_blocks::Free(memory);
    return;
  }
  ::munmap(memory, RoundUp(bytes, kHugePageBytes));
}

void UseHugePages(void* memory, size_t bytes, size_t from, size_t to) noexcept {
  if (memory == nullptr || bytes < kLargeArrayBytes) return;
  // A `to` beyond the array is cut to the mapping's end, so the advice can't reach a neighbouring
  // mapping.
  to = std::min(to, RoundUp(bytes, kHugePageBytes));
  // Only advice: where huge pages are off, or the call is refused, small pages serve.
  if (from < to) ::madvise(static_cast<char*>(memory) + from, to - from, MADV_HUGEPAGE);
}

void* MapPages(size_t bytes) {
  // mmap refuses a length of zero, so an empty request still maps one page; UnmapPages applies the
  // same minimum.
  void* mapped = ::mmap(nullptr, std::max<size_t>(bytes, 1), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return mapped;
}

void UnmapPages(void* memory, size_t bytes) noexcept {
  if (memory != nullptr) ::munmap(memory, std::max<size_t>(bytes, 1));
}

void ReleasePages(void* memory, size_t bytes) noexcept {
  const size_t page = SmallPageBytes();
  const auto begin = reinterpret_cast<uintptr_t>(memory);
  // Rounds inward, because dropping a page that is only partly in the range would zero its
  // neighbours' data. With 4096-byte pages, 8000 bytes from address 1000 release only 4096 to
  // 8192.
  const uintptr_t from = RoundUp(begin, page);
  const uintptr_t to = (begin + bytes) / page * page;
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void ReleaseUnusedPages(void* memory, size_t usedBytes, size_t bytes) noexcept {
  if (memory == nullptr || bytes < kLargeArrayBytes) return;
  // The page holding the last used byte stays: 5000 used bytes keep 8192 with 4096-byte pages.
  const size_t from = RoundUp(usedBytes, SmallPageBytes());
  const size_t to = RoundUp(bytes, kHugePageBytes);
  if (from < to) ::madvise(static_cast<char*>(memory) + from, to - from, MADV_DONTNEED);
}

}  // namespace tyrt
