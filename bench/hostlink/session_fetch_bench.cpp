// What the library's fetch loop costs an entry beyond the host's own call: FetchHits over a
// session whose host search enumerates 200,000 entries (records left empty, so no entry gives a
// hit), through the stored module, against a loop of direct calls of the same host function
// through a function pointer (the baseline, measured in the same run).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "TYPaletteSearch.h"
#include "bench_host_loader.h"
#include "hit_fetch.h"
#include "host_functions.h"
#include "search_session.h"

namespace {

constexpr uint32_t kEntries = 200000;

void* HostModule() { return BenchHostModule(); }

void BM_FetchDirect(benchmark::State& state) {
  auto getNext = reinterpret_cast<decltype(&PaletteSearchGetNext)>(
      dlsym(HostModule(), "PaletteSearchGetNext"));
  PaletteInfo info{};
  for (auto _ : state) {
    uint32_t left = kEntries;
    int32_t more = 1;
    uint32_t fetched = 0;
    for (;;) {
      benchmark::DoNotOptimize(getNext);
      if (getNext(&left, &info, 0, &more) != 0 || more == 0) break;
      ++fetched;
    }
    benchmark::DoNotOptimize(fetched);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
BENCHMARK(BM_FetchDirect)->Unit(benchmark::kMicrosecond);

void BM_FetchThroughSession(benchmark::State& state) {
  SetTYRTModule(HostModule());
  SearchSession session;
  uint32_t left = 0;
  session.hostSearch = &left;
  PaletteInfo info{};
  const typs::FetchLimits limits{0, 0, 0};
  const auto neverStop = [&session] { return typs::AbortRequested(&session); };
  const auto noBatch = [] {};
  SearchHitList* hits = KRSearch_NewHitList();
  for (auto _ : state) {
    left = kEntries;
    benchmark::DoNotOptimize(
        typs::FetchHits(&session, limits, &info, hits, nullptr, neverStop, noBatch));
  }
  KRSearch_ReleaseHitList(hits);
  SetTYRTModule(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
BENCHMARK(BM_FetchThroughSession)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
