// The cheapest possible host run-time for the binding's benchmark: six functions that return at
// once, under the run-time's SONAME libtyrt.so.
#include "host_functions.h"

#define BENCH_HOST_EXPORT extern "C" __attribute__((visibility("default")))

BENCH_HOST_EXPORT void* PaletteSearchNew(void* hostContext, int32_t) { return hostContext; }
BENCH_HOST_EXPORT int32_t PaletteSearchSetQuery(void*, const char16_t*, int32_t, int32_t, int32_t,
                                                int32_t) {
  return 0;
}
// A search made with a context is the number of entries left to enumerate (records left as
// they are); one made without has none.
BENCH_HOST_EXPORT int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo*, int32_t,
                                               int32_t* more) {
  auto* left = static_cast<uint32_t*>(hostSearch);
  *more = left != nullptr && *left != 0 ? 1 : 0;
  if (*more != 0) --*left;
  return 0;
}
BENCH_HOST_EXPORT int32_t PaletteSearchClose(void*) { return 0; }
BENCH_HOST_EXPORT int32_t PaletteInfoNew(PaletteInfo** info) {
  *info = nullptr;
  return 0;
}
BENCH_HOST_EXPORT int32_t PaletteInfoDelete(PaletteInfo*) { return 0; }
