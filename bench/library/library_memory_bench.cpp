// The memory of SyncSearch over the fast host: the peak of the heap during the call, net of the
// output text, against the payload (the UTF-16 of the five values and the 8-byte score of every
// hit); and the bytes of hit-list XML per hit. Every malloc of the process is counted here, and
// every anonymous mapping made through mmap: the libraries map their large blocks themselves.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"
#include "library_bench_support.h"

extern "C" {
// glibc's own entry points, by which the replacements below reach the real allocator without
// calling themselves.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> gHeapBytes{0};
std::atomic<long long> gPeakBytes{0};

void CountBytes(long long bytes) {
  const long long now = gHeapBytes.fetch_add(bytes) + bytes;
  long long peak = gPeakBytes.load(std::memory_order_relaxed);
  while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
  }
}

void Count(void* block, long long sign) {
  if (block == nullptr) return;
  CountBytes(sign * static_cast<long long>(malloc_usable_size(block)));
}

// The anonymous mappings alive, so that munmap subtracts what mmap added. A fixed table under a
// spin lock: it must not allocate, as malloc itself is counted.
struct Mapping {
  void* address;
  size_t bytes;
};
constexpr size_t kMaxMappings = 4096;
Mapping gMappings[kMaxMappings];
std::atomic_flag gMappingsLock = ATOMIC_FLAG_INIT;

void TrackMapping(void* address, size_t bytes) {
  while (gMappingsLock.test_and_set(std::memory_order_acquire)) {
  }
  for (Mapping& m : gMappings) {
    if (m.address == nullptr) {
      m = {address, bytes};
      CountBytes(static_cast<long long>(bytes));
      break;
    }
  }
  gMappingsLock.clear(std::memory_order_release);
}

void ForgetMapping(void* address) {
  while (gMappingsLock.test_and_set(std::memory_order_acquire)) {
  }
  for (Mapping& m : gMappings) {
    if (m.address == address) {
      CountBytes(-static_cast<long long>(m.bytes));
      m = {nullptr, 0};
      break;
    }
  }
  gMappingsLock.clear(std::memory_order_release);
}

}  // namespace

extern "C" {
// Straight to the system, so that these stand in for libc's without calling it.
__attribute__((visibility("default"))) void* mmap(void* address, size_t bytes, int protection, int flags, int fd, off_t offset) {
  void* mapped = reinterpret_cast<void*>(
      syscall(SYS_mmap, address, bytes, protection, flags, fd, offset));
  if (mapped != MAP_FAILED && (flags & MAP_ANONYMOUS) != 0) TrackMapping(mapped, bytes);
  return mapped;
}
__attribute__((visibility("default"))) int munmap(void* address, size_t bytes) {
  const int result = static_cast<int>(syscall(SYS_munmap, address, bytes));
  if (result == 0) ForgetMapping(address);
  return result;
}
void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Count(block, 1);
  return block;
}
void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Count(block, 1);
  return block;
}
void* realloc(void* block, size_t size) {
  Count(block, -1);
  void* grown = __libc_realloc(block, size);
  Count(grown != nullptr ? grown : (size == 0 ? nullptr : block), 1);
  return grown;
}
void free(void* block) {
  Count(block, -1);
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Count(block, 1);
  return block;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = memalign(alignment, size);
  return *out == nullptr ? 12 : 0;
}
}

namespace {

using library_bench::kQuery;

constexpr uint32_t kEntries = 1000000;

size_t Units(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

void BM_SyncSearchMemory(benchmark::State& state) {
  const library_bench::FastHost& host = library_bench::LoadFastHost();
  double payload = 0;
  for (uint32_t i = 0; i < kEntries; ++i) {
    PaletteInfo info{};
    host.entry(i, &info);
    // Two bytes per UTF-16 unit plus the score: the 7 units of the domain make 14, so a hit starts
    // at 22 bytes before its other four values.
    payload += 8 + 2.0 * (Units(u"Palette") + Units(info.location) + Units(info.category) +
                          Units(info.title) + Units(info.isDuplicateName));
  }
  FastHostConfig config{kEntries};
  SearchSession* session = InitSearch(&config);
  double overPayload = 0;
  double bytesPerHit = 0;
  for (auto _ : state) {
    const long long before = gHeapBytes.load();
    // Restarting the peak at the present level leaves out what is already allocated, such as the
    // host and the session.
    gPeakBytes.store(before);
    char* xml = nullptr;
    SyncSearch(session, kQuery, &xml, 0);
    const long long peak = gPeakBytes.load() - before;
    const size_t text = xml == nullptr ? 0 : std::strlen(xml) + 1;
    // With a peak of 300 MB, a text of 100 MB and a payload of 100 MB this gives 2.0. The text
    // includes its terminator.
    overPayload = (static_cast<double>(peak) - static_cast<double>(text)) / payload;
    bytesPerHit = static_cast<double>(text) / kEntries;
    KRSearch_Release(xml);
  }
  FinishSearch(session);
  state.counters["peak_over_payload"] = overPayload;
  state.counters["xml_bytes_per_hit"] = bytesPerHit;
}
// One iteration is enough for a peak; with more, the counters would show just the last one.
BENCHMARK(BM_SyncSearchMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
