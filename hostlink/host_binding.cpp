// The host function table, the module search, the fatal errors and the exported setters.
#include "host_binding.h"

#include <stdio.h>

#include "TYPaletteSearch.h"
#include "platform.h"

namespace typs::hostlink {
namespace {

// Set by the host at any time from any thread; read on every host call.
constinit std::atomic<void*> hostModule{nullptr};
constinit std::atomic<int32_t> hostTlsIndex{-1};

constinit std::atomic<uint64_t> lookupCounts[kHostRowCount] = {};

constexpr char kNotInHostText[] = "TESSARYV.LIB was not called from a Tessary process.";

[[noreturn]] void FailNoHostModule() { platform::EndWithFatalError(kNotInHostText); }

[[gnu::noinline]] [[noreturn]] void FailMissingFunction(const char* name) {
  char text[300];
  snprintf(text, sizeof text, "TESSARYV.LIB could not locate \"%s\".", name);
  platform::EndWithFatalError(text);
}

// The row's address when the row holds a consistent pair for `module`, else null.
void* CachedAddress(const HostEntry& row, void* module) {
  uint64_t before = row.version.load(std::memory_order_acquire);
  if ((before & 1) != 0) return nullptr;
  void* cachedModule = row.module.load(std::memory_order_relaxed);
  void* address = row.address.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (row.version.load(std::memory_order_relaxed) != before) return nullptr;
  return cachedModule == module ? address : nullptr;
}

void StorePair(HostEntry& row, void* module, void* address) {
  uint64_t version = row.version.load(std::memory_order_relaxed);
  if ((version & 1) != 0 ||
      !row.version.compare_exchange_strong(version, version + 1, std::memory_order_relaxed)) {
    return;  // another thread is storing its own pair; this call still uses its own address
  }
  std::atomic_thread_fence(std::memory_order_release);
  row.module.store(module, std::memory_order_relaxed);
  row.address.store(address, std::memory_order_relaxed);
  row.version.store(version + 2, std::memory_order_release);
}

[[gnu::noinline]] void* LookUpAndStore(HostEntry& row, void* module) {
  lookupCounts[&row - HostFunctionTable].fetch_add(1, std::memory_order_relaxed);
  void* address = platform::OwnSymbol(module, row.name);
  StorePair(row, module, address);
  if (address == nullptr) FailMissingFunction(row.name);
  return address;
}

// The executable when it defines a probe symbol itself, else the loaded run-time modules in
// order. Out of line, so that the common path of every host call stays short.
[[gnu::noinline]] void* SearchProcessForHostModule() {
  void* executable = platform::ExecutableModule();
  if (executable != nullptr && (platform::OwnSymbol(executable, "gTYRTVersion") != nullptr ||
                                platform::OwnSymbol(executable, "AZNewHandle") != nullptr)) {
    return executable;
  }
  if (void* module = platform::LoadedModule(platform::kRunTimeModuleName)) return module;
  return platform::LoadedModule(platform::kFallbackRunTimeModuleName);
}

// LocateHostModule, inlined into every host call.
[[gnu::always_inline]] inline void* LocateModuleInline() {
  int32_t key = hostTlsIndex.load(std::memory_order_acquire);
  if (key != -1) {
    if (void* module = platform::ThreadSlotValue(key)) return module;
  }
  if (void* module = hostModule.load(std::memory_order_acquire)) return module;
  return SearchProcessForHostModule();
}

}  // namespace

constinit HostEntry HostFunctionTable[kHostRowCount] = {
    {.name = "PaletteSearchGetNext"}, {.name = "PaletteSearchSetQuery"},
    {.name = "PaletteInfoNew"},       {.name = "PaletteSearchClose"},
    {.name = "PaletteInfoDelete"},    {.name = "PaletteSearchNew"},
};

void* LocateHostModule() { return LocateModuleInline(); }

void* ResolveHostEntry(HostEntry& row) {
  void* module = LocateModuleInline();
  if (module == nullptr) FailNoHostModule();
  if (void* address = CachedAddress(row, module)) return address;
  return LookUpAndStore(row, module);
}

uint64_t HostLookupCount(HostRow row) {
  return lookupCounts[static_cast<int>(row)].load(std::memory_order_relaxed);
}

}  // namespace typs::hostlink

extern "C" {

// The library's own hooks under names that no other module can take over: a call of an exported
// function may otherwise be bound to a definition in the executable, depending on the compiler.
#define TYPS_LOCAL_ALIAS(target) __attribute__((alias(target), visibility("hidden")))
void LibraryModuleHook(void* module) TYPS_LOCAL_ALIAS("SetTYRTModuleHook");
void LibraryTlsIndexHook(int32_t index) TYPS_LOCAL_ALIAS("SetTYRTTLSIndexHook");

// The setters neither check their value nor touch the table: every host call searches for its
// module again, so a new value takes effect at the next call. Nothing here can throw.
void SetTYRTModule(void* module) {
  typs::hostlink::hostModule.store(module, std::memory_order_release);
  LibraryModuleHook(module);
}

void SetTYRTTLSIndex(int32_t index) {
  typs::hostlink::hostTlsIndex.store(index, std::memory_order_release);
  LibraryTlsIndexHook(index);
}

void SetTYRTModuleHook(void* /*module*/) {}
void SetTYRTTLSIndexHook(int32_t /*index*/) {}

}  // extern "C"
