// A stand-in for the host binding: each stub looks its function up by name in the module that
// SetTYRTModule named, or in the process's global scope, and passes the call on. No module
// search, no cache, no fatal message yet.
#include <dlfcn.h>

#include <atomic>

#include "TYPaletteSearch.h"
#include "host_functions.h"

namespace {

std::atomic<void*> hostModule{nullptr};

template <typename Fn>
Fn Lookup(const char* name) {
  void* module = hostModule.load(std::memory_order_acquire);
  return reinterpret_cast<Fn>(dlsym(module != nullptr ? module : RTLD_DEFAULT, name));
}

}  // namespace

#define TYPS_STUB __attribute__((visibility("hidden")))

extern "C" {

TYPS_STUB void* PaletteSearchNew(void* hostContext, int32_t mode) {
  return Lookup<decltype(&PaletteSearchNew)>("PaletteSearchNew")(hostContext, mode);
}
TYPS_STUB int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind,
                                        int32_t optionA, int32_t optionB, int32_t filterCategory) {
  return Lookup<decltype(&PaletteSearchSetQuery)>("PaletteSearchSetQuery")(
      hostSearch, text, kind, optionA, optionB, filterCategory);
}
TYPS_STUB int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                       int32_t includeDuplicates, int32_t* more) {
  return Lookup<decltype(&PaletteSearchGetNext)>("PaletteSearchGetNext")(hostSearch, info,
                                                                         includeDuplicates, more);
}
TYPS_STUB int32_t PaletteSearchClose(void* hostSearch) {
  return Lookup<decltype(&PaletteSearchClose)>("PaletteSearchClose")(hostSearch);
}
TYPS_STUB int32_t PaletteInfoNew(PaletteInfo** info) {
  return Lookup<decltype(&PaletteInfoNew)>("PaletteInfoNew")(info);
}
TYPS_STUB int32_t PaletteInfoDelete(PaletteInfo* info) {
  return Lookup<decltype(&PaletteInfoDelete)>("PaletteInfoDelete")(info);
}

void SetTYRTModule(void* module) {
  hostModule.store(module, std::memory_order_release);
  SetTYRTModuleHook(module);
}
void SetTYRTTLSIndex(int32_t index) { SetTYRTTLSIndexHook(index); }
void SetTYRTModuleHook(void*) {}
void SetTYRTTLSIndexHook(int32_t) {}

}  // extern "C"
