// What a host call costs through a stub, against a direct call of the same host function
// through a function pointer (the baseline, measured in the same run): with the module found in
// the host's slot, in the stored module, and by the full search (no slot, no stored module,
// libtyrt.so already loaded; and libtyffrt.so alone loaded, against that module named), and the
// full search on one thread against eight at once.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "TYPaletteSearch.h"
#include "bench_host_loader.h"
#include "host_functions.h"

namespace {

void* HostModule() { return BenchHostModule(); }

void UseNoModule() {
  SetTYRTModule(nullptr);
  SetTYRTTLSIndex(-1);
}

// Needs a process in which libtyrt.so is not loaded: run it alone with its baseline
// (--benchmark_filter=Fallback).
void BM_StubWithFullSearchToFallback(benchmark::State& state) {
  if (dlopen(BENCH_FALLBACK_HOST_MODULE, RTLD_NOW | RTLD_LOCAL) == nullptr) {
    state.SkipWithError("cannot load libtyffrt.so");
    return;
  }
  void* tyrt = dlopen("libtyrt.so", RTLD_LAZY | RTLD_NOLOAD);
  if (tyrt != nullptr) {
    dlclose(tyrt);
    state.SkipWithError("libtyrt.so is already loaded");
    return;
  }
  UseNoModule();
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
}
BENCHMARK(BM_StubWithFullSearchToFallback);

// The baseline of the one above, in a process where libtyrt.so is not loaded either: the same
// module named with SetTYRTModule.
void BM_StubWithStoredFallbackModule(benchmark::State& state) {
  void* fallback = dlopen(BENCH_FALLBACK_HOST_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (fallback == nullptr) {
    state.SkipWithError("cannot load libtyffrt.so");
    return;
  }
  SetTYRTModule(fallback);
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
  UseNoModule();
}
BENCHMARK(BM_StubWithStoredFallbackModule);

void BM_DirectCall(benchmark::State& state) {
  auto close =
      reinterpret_cast<decltype(&PaletteSearchClose)>(dlsym(HostModule(), "PaletteSearchClose"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(close);
    benchmark::DoNotOptimize(close(nullptr));
  }
}
BENCHMARK(BM_DirectCall);

void BM_StubWithSlotModule(benchmark::State& state) {
  pthread_key_t key;
  pthread_key_create(&key, nullptr);
  pthread_setspecific(key, HostModule());
  SetTYRTTLSIndex(static_cast<int32_t>(key));
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
  UseNoModule();
  pthread_key_delete(key);
}
BENCHMARK(BM_StubWithSlotModule);

// What the slot read alone costs, which every call with a slot makes before anything else.
void BM_ThreadSlotRead(benchmark::State& state) {
  pthread_key_t key;
  pthread_key_create(&key, nullptr);
  pthread_setspecific(key, HostModule());
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(pthread_getspecific(key));
  }
  pthread_key_delete(key);
}
BENCHMARK(BM_ThreadSlotRead);

void BM_StubWithStoredModule(benchmark::State& state) {
  SetTYRTModule(HostModule());
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
  UseNoModule();
}
BENCHMARK(BM_StubWithStoredModule);

void BM_StubWithFullSearch(benchmark::State& state) {
  HostModule();
  UseNoModule();
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
}
BENCHMARK(BM_StubWithFullSearch);

// The full search on several threads at once: calls per second of all threads together, to
// hold against one thread's.
void BM_StubWithFullSearchThreads(benchmark::State& state) {
  if (state.thread_index() == 0) {
    HostModule();
    UseNoModule();
  }
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StubWithFullSearchThreads)->Threads(1)->Threads(8)->UseRealTime();

// The same with the module named: what a host that names its module gets on many threads.
void BM_StubWithStoredModuleThreads(benchmark::State& state) {
  if (state.thread_index() == 0) SetTYRTModule(HostModule());
  for (auto _ : state) benchmark::DoNotOptimize(PaletteSearchClose(nullptr));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StubWithStoredModuleThreads)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
