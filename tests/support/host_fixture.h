// Points the library's host binding at the host double for the whole test program.
#ifndef TESTS_SUPPORT_HOST_FIXTURE_H
#define TESTS_SUPPORT_HOST_FIXTURE_H

#include <dlfcn.h>

#include <cstdlib>
#include <cstdio>

#include "TYPaletteSearch.h"

namespace host_fixture {

// The double is in the program's DT_NEEDED list, so this loads nothing new.
inline void UseHostDouble() {
  void* module = dlopen("libhostdouble.so", RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) {
    std::fprintf(stderr, "the host double is not loaded: %s\n", dlerror());
    std::abort();
  }
  SetTYRTModule(module);
}

}  // namespace host_fixture

#endif  // TESTS_SUPPORT_HOST_FIXTURE_H
