// The benchmarks' host module (bench_host_module.cpp built as libtyrt.so), loaded once.
#ifndef BENCH_HOSTLINK_BENCH_HOST_LOADER_H
#define BENCH_HOSTLINK_BENCH_HOST_LOADER_H

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

inline void* BenchHostModule() {
  static void* const module = [] {
    void* handle = dlopen(BENCH_HOST_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      fprintf(stderr, "cannot load %s: %s\n", BENCH_HOST_MODULE, dlerror());
      abort();
    }
    return handle;
  }();
  return module;
}

#endif  // BENCH_HOSTLINK_BENCH_HOST_LOADER_H
