#include "large_blocks/large_blocks.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace typs::large_blocks {
namespace {

// Before each block: how many bytes were mapped for it, 0 for a block from malloc. Sixteen
// bytes keep the block aligned for any type.
struct alignas(16) Header {
  size_t mapped;
};
static_assert(sizeof(Header) == 16);

#ifdef TYPS_LARGE_BLOCKS_FROM_MALLOC
constexpr bool kFromMalloc = true;
#else
constexpr bool kFromMalloc = false;
#endif

// Mapped sizes are powers of two, so that a freed block serves any later one of its class.
constexpr int kLeastClass = 17;    // 128 KiB
constexpr int kCachedClasses = 7;  // up to 8 MiB; larger blocks are unmapped when freed
constexpr int kBlocksPerClass = 4;
// Kept for reuse at most, in all classes together: what idle memory may hold of them.
constexpr size_t kMostCachedBytes = size_t{24} << 20;

// Never destroyed, and needs no construction: blocks may be freed during the process's exit.
struct Cache {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  void* blocks[kCachedClasses][kBlocksPerClass] = {};
  int counts[kCachedClasses] = {};
  size_t bytes = 0;
};
Cache gCache;

int ClassOf(size_t bytes) {
  int c = kLeastClass;
  while ((size_t{1} << c) < bytes) ++c;
  return c;
}

void* TakeCached(int c) {
  const int slot = c - kLeastClass;
  if (slot >= kCachedClasses) return nullptr;
  void* block = nullptr;
  pthread_mutex_lock(&gCache.lock);
  if (gCache.counts[slot] > 0) {
    block = gCache.blocks[slot][--gCache.counts[slot]];
    gCache.bytes -= size_t{1} << c;
  }
  pthread_mutex_unlock(&gCache.lock);
  return block;
}

bool KeepCached(void* mapping, size_t mapped) {
  const int slot = ClassOf(mapped) - kLeastClass;
  if (slot >= kCachedClasses) return false;
  bool kept = false;
  pthread_mutex_lock(&gCache.lock);
  if (gCache.counts[slot] < kBlocksPerClass && gCache.bytes + mapped <= kMostCachedBytes) {
    gCache.blocks[slot][gCache.counts[slot]++] = mapping;
    gCache.bytes += mapped;
    kept = true;
  }
  pthread_mutex_unlock(&gCache.lock);
  return kept;
}

}  // namespace

void* Allocate(size_t bytes) noexcept {
  if (bytes > SIZE_MAX / 4) return nullptr;
  const size_t total = bytes + sizeof(Header);
  if (!kFromMalloc && total >= kMappedBytes) {
    const int c = ClassOf(total);
    // Beyond the cached classes, whole pages: such a block is unmapped when freed.
    const size_t mapped =
        c - kLeastClass < kCachedClasses ? size_t{1} << c : (total + 4095) / 4096 * 4096;
    void* mapping = TakeCached(c);
    if (mapping == nullptr) {
      mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapping == MAP_FAILED) return nullptr;
    }
    auto* header = static_cast<Header*>(mapping);
    header->mapped = mapped;
    return header + 1;
  }
  auto* header = static_cast<Header*>(std::malloc(total));
  if (header == nullptr) return nullptr;
  header->mapped = 0;
  return header + 1;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->mapped == 0) {
    std::free(header);
    return;
  }
  if (!KeepCached(header, header->mapped)) ::munmap(header, header->mapped);
}

}  // namespace typs::large_blocks
