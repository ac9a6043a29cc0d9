// The memory of SyncSearch over the fast host: the peak of the heap during the call, net of the
// output text, against the payload (the UTF-16 of the five values and the 8-byte score of every
// hit); and the bytes of hit-list XML per hit. Every malloc of the process is counted here.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

// Adds or subtracts a block's usable size, which may exceed the size requested; using it both ways
// makes an allocation and its release cancel out.
void Count(void* block, long long sign) {
  if (block == nullptr) return;
  const long long now =
      gHeapBytes.fetch_add(sign * static_cast<long long>(malloc_usable_size(block))) +
      sign * static_cast<long long>(malloc_usable_size(block));
  long long peak = gPeakBytes.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once the maximum is raised or another thread
  // has stored one at least as high.
  while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

extern "C" {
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
  // The old block is taken off first, because its size can't be read after the call. If growing
  // fails the block is still alive and is counted again; a null result for size 0 means it was
  // freed.
  Count(block, -1);
  void* grown = __libc_realloc(block, size);
  Count(grown != nullptr ? grown : (size == 0 ? nullptr : block), 1);
  return grown;
}
void free(void* block) {
  // Counted before the release, while the block's size may still be read.
  Count(block, -1);
  __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Count(block, 1);
  return block;
}
// Goes through memalign, which does the counting, so the block is counted once.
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
