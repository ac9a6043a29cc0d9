// The few operating-system services the host binding needs: a thread's value in the host's
// slot, the process's own modules, names looked up in a module, and the fatal exit. The
// implementation for each platform lives in a folder of its own (unix/).
#ifndef HOSTLINK_PLATFORM_H
#define HOSTLINK_PLATFORM_H

#include <stdint.h>

namespace typs::hostlink::platform {

// The file names under which the host run-time is found when it is already loaded: the main
// run-time first, then its fallback.
extern const char kRunTimeModuleName[];
extern const char kFallbackRunTimeModuleName[];

// The calling thread's value in the host's slot `key` (never -1); null when nothing is stored.
// Inline (platform_inline.h), since every host call with a slot makes it.
[[gnu::always_inline]] inline void* ThreadSlotValue(int32_t key);

// The process's executable as a module handle; the same value on every call.
void* ExecutableModule();

// The handle of the module loaded under `fileName`, or null when none is; loads nothing and
// keeps no reference to the module.
void* LoadedModule(const char* fileName);

// The address of `name` when `module` itself defines it; null when the name is missing or only
// a module that `module` depends on defines it.
void* OwnSymbol(void* module, const char* name);

// How many objects the process has loaded and unloaded so far; either count changes whenever
// an object is loaded or unloaded, and neither ever goes back.
struct LoaderCounts {
  uint64_t loads;
  uint64_t unloads;
};
LoaderCounts ReadLoaderCounts();

// Shows `text` as a fatal error and ends the process with exit code 1, at once.
[[noreturn]] void EndWithFatalError(const char* text);

}  // namespace typs::hostlink::platform

#include "unix/platform_inline.h"

#endif  // HOSTLINK_PLATFORM_H
