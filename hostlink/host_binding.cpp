// The host function table, the module search, the fatal errors and the exported setters.
#include "host_binding.h"

#include <stdio.h>

#include <new>

#include "TYPaletteSearch.h"
#include "platform.h"

namespace typs::hostlink {
namespace {

constinit std::atomic<uint64_t> lookupCounts[kHostRowCount] = {};
constinit std::atomic<uint64_t> searchCount{0};

constexpr char kNotInHostText[] = "TESSARYV.LIB was not called from a Tessary process.";

[[noreturn]] void FailNoHostModule() { platform::EndWithFatalError(kNotInHostText); }

[[gnu::noinline]] [[noreturn]] void FailMissingFunction(const char* name) {
  char text[300];
  snprintf(text, sizeof text, "TESSARYV.LIB could not locate \"%s\".", name);
  platform::EndWithFatalError(text);
}

void NoteUnloads(uint64_t unloads) {
  uint64_t seen = Binding.seenUnloads.load(std::memory_order_relaxed);
  while (unloads > seen &&
         !Binding.seenUnloads.compare_exchange_weak(seen, unloads, std::memory_order_release,
                                                    std::memory_order_relaxed)) {
  }
}

// The row's address when its pair is for `module` and no object was unloaded since, else null.
void* CachedAddress(const HostEntry& row, void* module) {
  const HostPair* pair = row.pair.load(std::memory_order_acquire);
  if (pair == nullptr || pair->module != module) return nullptr;
  if (pair->unloads != Binding.seenUnloads.load(std::memory_order_acquire)) return nullptr;
  return pair->address;
}

// Pairs are never freed (readers hold them without a lock). The first ones come from static
// storage, enough for every row to meet a few modules, so that a process that names one host
// module leaves nothing of the binding on the heap; later ones are allocated.
constexpr int kStaticPairs = 4 * kHostRowCount;
constinit HostPair staticPairs[kStaticPairs] = {};
constinit std::atomic<int> staticPairsTaken{0};

HostPair* NewPair() {
  if (staticPairsTaken.load(std::memory_order_relaxed) < kStaticPairs) {
    const int taken = staticPairsTaken.fetch_add(1, std::memory_order_relaxed);
    if (taken < kStaticPairs) return &staticPairs[taken];
  }
  return new (std::nothrow) HostPair;
}

// Makes (module, address, unloads) the row's pair, reusing one the row made before. Should no
// pair be had, the row is left as it is: this call still uses its own address.
void StorePair(HostEntry& row, void* module, void* address, uint64_t unloads) {
  const HostPair* newest = row.made.load(std::memory_order_acquire);
  for (const HostPair* pair = newest; pair != nullptr; pair = pair->older) {
    if (pair->module == module && pair->address == address && pair->unloads == unloads) {
      row.pair.store(pair, std::memory_order_release);
      return;
    }
  }
  HostPair* made = NewPair();
  if (made == nullptr) return;
  *made = HostPair{module, address, unloads, newest};
  while (!row.made.compare_exchange_weak(newest, made, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
    made->older = newest;  // another thread made one meanwhile; both stay listed
  }
  row.pair.store(made, std::memory_order_release);
}

[[gnu::noinline]] void* LookUpAndStore(HostEntry& row, void* module) {
  lookupCounts[&row - HostFunctionTable].fetch_add(1, std::memory_order_relaxed);
  // The count is read before the look-up: an unload noted meanwhile makes the pair stale at once.
  const uint64_t unloads = Binding.seenUnloads.load(std::memory_order_acquire);
  void* address = platform::OwnSymbol(module, row.name);
  if (address == nullptr) FailMissingFunction(row.name);
  StorePair(row, module, address, unloads);
  return address;
}

// Whether the executable defines a probe symbol itself: asked once, since the executable's own
// definitions never change. 0 unknown, 1 yes, 2 no.
constinit std::atomic<int> executableIsHost{0};

bool ExecutableIsHost(void* executable) {
  int known = executableIsHost.load(std::memory_order_acquire);
  if (known == 0) {
    const bool probe =
        executable != nullptr && (platform::OwnSymbol(executable, "gTYRTVersion") != nullptr ||
                                  platform::OwnSymbol(executable, "AZNewHandle") != nullptr);
    known = probe ? 1 : 2;
    executableIsHost.store(known, std::memory_order_release);
  }
  return known == 1;
}

// The loaded run-time modules in order, asked of the loader anew.
void* SearchLoadedRunTime() {
  searchCount.fetch_add(1, std::memory_order_relaxed);
  if (void* module = platform::LoadedModule(platform::kRunTimeModuleName)) return module;
  return platform::LoadedModule(platform::kFallbackRunTimeModuleName);
}

// One answer of the loader: the run-time module it had loaded under these counts. Never changed
// once made and never freed (each is 40 bytes, one per change of the counts that a call saw);
// every answer stays reachable from the newest.
struct RunTimeAnswer {
  platform::LoaderCounts counts;
  void* module;
  const RunTimeAnswer* older;
};

constinit std::atomic<const RunTimeAnswer*> lastRunTimeAnswer{nullptr};

// The loaded run-time module: the last answer while the loader's counts are those it was given
// under, else asked of the loader anew. Threads share only the read of the last answer; the
// loader's counts are read on every call, since an object loaded or unloaded before this call
// must be seen by it.
void* LoadedRunTime() {
  const platform::LoaderCounts counts = platform::ReadLoaderCounts();
  NoteUnloads(counts.unloads);
  const RunTimeAnswer* last = lastRunTimeAnswer.load(std::memory_order_acquire);
  if (last != nullptr && last->counts.loads == counts.loads &&
      last->counts.unloads == counts.unloads) {
    return last->module;
  }
  // Counts read before the search: an object loaded meanwhile makes the next call ask again.
  void* module = SearchLoadedRunTime();
  auto* made = new (std::nothrow) RunTimeAnswer{counts, module, last};
  if (made != nullptr) {
    while (!lastRunTimeAnswer.compare_exchange_weak(last, made, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
      made->older = last;  // another call answered meanwhile; whichever is last, both stay listed
    }
  }
  return module;
}

// The executable when it defines a probe symbol itself, else the loaded run-time modules in
// order.
void* SearchProcessForHostModule() {
  void* executable = platform::ExecutableModule();
  if (ExecutableIsHost(executable)) return executable;
  return LoadedRunTime();
}

}  // namespace

constinit HostEntry HostFunctionTable[kHostRowCount] = {
    {.name = "PaletteSearchGetNext"}, {.name = "PaletteSearchSetQuery"},
    {.name = "PaletteInfoNew"},       {.name = "PaletteSearchClose"},
    {.name = "PaletteInfoDelete"},    {.name = "PaletteSearchNew"},
};

constinit BindingState Binding;

void* LocateHostModule() {
  const int32_t key = Binding.hostTlsIndex.load(std::memory_order_acquire);
  if (key != -1) {
    if (void* module = platform::ThreadSlotValue(key)) return module;
  }
  if (void* module = Binding.hostModule.load(std::memory_order_acquire)) return module;
  return SearchProcessForHostModule();
}

void* ResolveHostEntrySlow(HostEntry& row, void* module) {
  if (module == nullptr) module = SearchProcessForHostModule();
  if (module == nullptr) FailNoHostModule();
  if (void* address = CachedAddress(row, module)) return address;
  return LookUpAndStore(row, module);
}

uint64_t HostLookupCount(HostRow row) {
  return lookupCounts[static_cast<int>(row)].load(std::memory_order_relaxed);
}

uint64_t LoadedModuleSearchCount() { return searchCount.load(std::memory_order_relaxed); }

void NoteLoaderCounts() { NoteUnloads(platform::ReadLoaderCounts().unloads); }

}  // namespace typs::hostlink

extern "C" {

// The library's own hooks under names that no other module can take over: a call of an exported
// function may otherwise be bound to a definition in the executable, depending on the compiler.
#define TYPS_LOCAL_ALIAS(target) __attribute__((alias(target), visibility("hidden")))
void LibraryModuleHook(void* module) TYPS_LOCAL_ALIAS("SetTYRTModuleHook");
void LibraryTlsIndexHook(int32_t index) TYPS_LOCAL_ALIAS("SetTYRTTLSIndexHook");

// The setters neither check their value nor touch the table: every host call searches for its
// module again, so a new value takes effect at the next call. Each notes the loader's unload
// count first, so that a module named again after it was unloaded and loaded anew, perhaps
// under the same handle, is looked up again. Nothing here can throw.
void SetTYRTModule(void* module) {
  typs::hostlink::NoteLoaderCounts();
  typs::hostlink::Binding.hostModule.store(module, std::memory_order_release);
  LibraryModuleHook(module);
}

void SetTYRTTLSIndex(int32_t index) {
  typs::hostlink::NoteLoaderCounts();
  typs::hostlink::Binding.hostTlsIndex.store(index, std::memory_order_release);
  LibraryTlsIndexHook(index);
}

void SetTYRTModuleHook(void* /*module*/) {}
void SetTYRTTLSIndexHook(int32_t /*index*/) {}

}  // extern "C"
