// The host function table and the module search behind the six stubs. Internal to the library
// and its tests: the rest of the library calls the stubs of host_functions.h.
#ifndef HOSTLINK_HOST_BINDING_H
#define HOSTLINK_HOST_BINDING_H

#include <stdint.h>

#include <atomic>

#include "platform.h"

namespace typs::hostlink {

// The rows of the host function table, in table order.
enum class HostRow : int {
  kPaletteSearchGetNext,
  kPaletteSearchSetQuery,
  kPaletteInfoNew,
  kPaletteSearchClose,
  kPaletteInfoDelete,
  kPaletteSearchNew,
};
inline constexpr int kHostRowCount = 6;

// An address looked up by name in `module`, while the process had seen `unloads` objects
// unloaded. Never changed once made, and never freed: a row keeps every pair it made, newest
// first, and reuses an equal one, so their number grows with the modules a row meets and the
// unloads it outlives, not with how often threads switch between modules.
struct HostPair {
  void* module;
  void* address;
  uint64_t unloads;
  const HostPair* older;
};

// One host function: its current pair, every pair it made, and the exported name. Readers take
// the pair with one load; the address is trusted only for the module the reader found and only
// while no object was unloaded since the lookup (a later load may hand out the same handle).
struct HostEntry {
  std::atomic<const HostPair*> pair{nullptr};
  std::atomic<const HostPair*> made{nullptr};
  char name[24] = {};
};

extern HostEntry HostFunctionTable[kHostRowCount];

// What every host call reads, on a line of its own: the module named by SetTYRTModule, the
// host's slot key (-1: none), and the loader's unload count as last seen by any call. A pair
// looked up under an older count may hold the address of a module that is gone, though its
// handle came back with a later load; the count is only ever raised.
struct alignas(64) BindingState {
  std::atomic<void*> hostModule{nullptr};
  std::atomic<int32_t> hostTlsIndex{-1};
  std::atomic<uint64_t> seenUnloads{0};
};
extern BindingState Binding;

// The module that provides the host functions to the calling thread, searched anew: the host's
// slot, the module named by SetTYRTModule, the executable when it exports a probe symbol, then
// the loaded run-time modules. Null when there is none.
void* LocateHostModule();

// ResolveHostEntry past its common path: `module` is the slot's or the stored module, or null
// for none.
void* ResolveHostEntrySlow(HostEntry& row, void* module);

// The address of the row's function in the module that the calling thread finds now, from the
// row when it holds that module's address, else looked up by name and stored in the row. Ends
// the process with a fatal error when there is no module or it lacks the function. Inline: with
// a slot value or a stored module whose address the row holds, a host call costs the slot read,
// four loads and two comparisons, laid out as one straight run to the host function's address.
[[gnu::always_inline]] inline void* ResolveHostEntry(HostEntry& row) {
  void* module = nullptr;
  const int32_t key = Binding.hostTlsIndex.load(std::memory_order_acquire);
  if (key != -1) module = platform::ThreadSlotValue(key);
  if (module == nullptr) module = Binding.hostModule.load(std::memory_order_acquire);
  const HostPair* pair = row.pair.load(std::memory_order_acquire);
  if (__builtin_expect(module != nullptr, 1) && __builtin_expect(pair != nullptr, 1) &&
      __builtin_expect(pair->module == module, 1) &&
      __builtin_expect(pair->unloads == Binding.seenUnloads.load(std::memory_order_acquire), 1)) {
    return pair->address;
  }
  return ResolveHostEntrySlow(row, module);
}

// How many times the row's name has been looked up in a module: for tests.
uint64_t HostLookupCount(HostRow row);

// How many times the search past the slot and the stored module has asked the loader which
// run-time module is loaded, rather than taking the answer it gave while nothing was loaded or
// unloaded: for tests.
uint64_t LoadedModuleSearchCount();

// Notes the loader's unload count now, so that every row looked up before an unload since is
// looked up again at its next call.
void NoteLoaderCounts();

}  // namespace typs::hostlink

#endif  // HOSTLINK_HOST_BINDING_H
