// The host function table and the module search behind the six stubs. Internal to the library
// and its tests: the rest of the library calls the stubs of host_functions.h.
#ifndef HOSTLINK_HOST_BINDING_H
#define HOSTLINK_HOST_BINDING_H

#include <stdint.h>

#include <atomic>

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

// One host function: the address looked up in `module`, and the exported name. Address and
// module always change together: a writer makes `version` odd while it replaces them, and a
// reader trusts the pair only when `version` was the same even value before and after reading
// it (a sequence lock). Readers never wait and never write; a writer that finds another writer
// at work leaves the row to it.
struct HostEntry {
  std::atomic<void*> address{nullptr};
  std::atomic<void*> module{nullptr};
  char name[24] = {};
  std::atomic<uint64_t> version{0};
};

extern HostEntry HostFunctionTable[kHostRowCount];

// The module that provides the host functions to the calling thread, searched anew: the host's
// slot, the module named by SetTYRTModule, the executable when it exports a probe symbol, then
// the loaded run-time modules. Null when there is none.
void* LocateHostModule();

// The address of the row's function in the module that the calling thread finds now, from the
// row when it holds that module's address, else looked up by name and stored in the row. Ends
// the process with a fatal error when there is no module or it lacks the function.
void* ResolveHostEntry(HostEntry& row);

// How many times the row's name has been looked up in a module: for tests.
uint64_t HostLookupCount(HostRow row);

}  // namespace typs::hostlink

#endif  // HOSTLINK_HOST_BINDING_H
