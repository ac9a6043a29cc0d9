// A host run-time for the library's benchmarks whose PaletteSearchGetNext costs next to nothing:
// it copies one of a fixed set of preallocated entries into the record's own buffers.
#ifndef BENCH_LIBRARY_FAST_HOST_H
#define BENCH_LIBRARY_FAST_HOST_H

#include <stdint.h>

#include "host_functions.h"

// What PaletteSearchNew takes as its host context: how many entries each query yields.
struct FastHostConfig {
  uint32_t entries;
};

// The distinct entries the host cycles through, and one of them by index (for the baselines,
// which must write exactly what the library writes).
extern "C" __attribute__((visibility("default"))) uint32_t FastHostEntryKinds();
extern "C" __attribute__((visibility("default"))) void FastHostEntry(uint32_t index,
                                                                     PaletteInfo* info);

#endif  // BENCH_LIBRARY_FAST_HOST_H
