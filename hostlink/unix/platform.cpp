// The host binding's platform services on Linux (glibc): dlopen/dlsym/dladdr1/dlinfo for
// modules, dl_iterate_phdr for the loader's counts, pthread_getspecific for the host's slot,
// write(2) and _exit for the fatal error.
#include "platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace typs::hostlink::platform {

const char kRunTimeModuleName[] = "libtyrt.so";
const char kFallbackRunTimeModuleName[] = "libtyffrt.so";

void* ExecutableModule() {
  // dlopen(NULL) always yields the executable's one link map, and the executable is never
  // unloaded, so the handle is kept once taken. No guard: a thread that waited on one here while
  // another thread held the loader's lock would deadlock; threads that race merely each take a
  // reference to the executable, which costs nothing.
  static std::atomic<void*> executable{nullptr};
  void* handle = executable.load(std::memory_order_acquire);
  if (handle == nullptr) {
    dlerror();
    handle = dlopen(nullptr, RTLD_LAZY);
    executable.store(handle, std::memory_order_release);
  }
  return handle;
}

void* LoadedModule(const char* fileName) {
  dlerror();
  void* handle = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) {
    // RTLD_NOLOAD still counts a reference; give it back at once so that the host alone decides
    // when its run-time is unloaded. glibc hands out the same handle (the module's link map) for
    // every dlopen of one loaded module, so the value remains the module's identity, and stays
    // usable with dlsym, for as long as the host keeps the module loaded.
    dlclose(handle);
  }
  return handle;
}

void* OwnSymbol(void* module, const char* name) {
  dlerror();
  void* address = dlsym(module, name);
  if (address == nullptr) return nullptr;
  // dlsym also searches the module's dependencies, and for the executable the libraries it was
  // linked with: only a definition in the module itself counts.
  link_map* expected = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &expected) != 0) return nullptr;
  Dl_info info;
  link_map* owner = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) {
    return nullptr;
  }
  return owner == expected ? address : nullptr;
}

namespace {

int TakeCounts(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto* counts = static_cast<LoaderCounts*>(data);
  counts->loads = info->dlpi_adds;
  counts->unloads = info->dlpi_subs;
  return 1;  // every object reports the same counts: the first is enough
}

}  // namespace

LoaderCounts ReadLoaderCounts() {
  // glibc (since 2.4) reports both counts with every object and takes its loader lock only for
  // the one callback.
  LoaderCounts counts{0, 0};
  dl_iterate_phdr(TakeCounts, &counts);
  return counts;
}

void EndWithFatalError(const char* text) {
  // One write, so that the line is not interleaved with other threads' output, then _exit:
  // no static destructor runs (the worker registry's would wait for workers, perhaps for this
  // very thread) and every other thread stops where it is.
  char line[400];
  int length = snprintf(line, sizeof line, "Fatal Error: %s\n", text);
  if (length < 0) length = 0;
  if (length >= static_cast<int>(sizeof line)) {
    length = sizeof line - 1;
    line[length - 1] = '\n';
  }
  while (write(STDERR_FILENO, line, static_cast<size_t>(length)) < 0 && errno == EINTR) {
  }
  _exit(1);
}

}  // namespace typs::hostlink::platform
