// The six stubs: each finds its function in the calling thread's host module and passes the
// call on unchanged. Hidden, so that a host function defined by the executable never takes a
// stub's place inside the library.
#include "host_binding.h"
#include "host_functions.h"

namespace typs::hostlink {
namespace {

// The one routine behind every stub: the call goes to the address that this very call's
// resolution produced, never to whatever the row holds by then, so threads that find different
// modules each reach their own module's function.
template <HostRow kRow, typename Function, typename... Args>
inline auto CallHost(Args... args) {
  void* address = ResolveHostEntry(HostFunctionTable[static_cast<int>(kRow)]);
  return reinterpret_cast<Function*>(address)(args...);
}

}  // namespace
}  // namespace typs::hostlink

#define TYPS_STUB __attribute__((visibility("hidden")))

using typs::hostlink::CallHost;
using typs::hostlink::HostRow;

extern "C" {

TYPS_STUB int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                       int32_t includeDuplicates, int32_t* more) {
  return CallHost<HostRow::kPaletteSearchGetNext, decltype(PaletteSearchGetNext)>(
      hostSearch, info, includeDuplicates, more);
}

TYPS_STUB int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind,
                                        int32_t optionA, int32_t optionB, int32_t filterCategory) {
  return CallHost<HostRow::kPaletteSearchSetQuery, decltype(PaletteSearchSetQuery)>(
      hostSearch, text, kind, optionA, optionB, filterCategory);
}

TYPS_STUB int32_t PaletteInfoNew(PaletteInfo** info) {
  return CallHost<HostRow::kPaletteInfoNew, decltype(PaletteInfoNew)>(info);
}

TYPS_STUB int32_t PaletteSearchClose(void* hostSearch) {
  return CallHost<HostRow::kPaletteSearchClose, decltype(PaletteSearchClose)>(hostSearch);
}

TYPS_STUB int32_t PaletteInfoDelete(PaletteInfo* info) {
  return CallHost<HostRow::kPaletteInfoDelete, decltype(PaletteInfoDelete)>(info);
}

TYPS_STUB void* PaletteSearchNew(void* hostContext, int32_t mode) {
  return CallHost<HostRow::kPaletteSearchNew, decltype(PaletteSearchNew)>(hostContext, mode);
}

}  // extern "C"
