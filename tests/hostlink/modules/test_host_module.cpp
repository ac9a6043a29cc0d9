// A stand-in host run-time for the binding's tests. Each of its host functions counts its calls,
// keeps the arguments of its last call and answers with the module's id (PaletteSearchNew: the
// id as a pointer value), so that a test sees which module served a call and what it received.
// Built several times: TEST_HOST_MODULE_ID names the module, TEST_HOST_WITHOUT_INFO_DELETE
// leaves PaletteInfoDelete out, TEST_HOST_ANNOUNCE writes a line to standard error on every
// entry (for modules that must never be entered), TEST_HOST_PROBES adds the probe symbols,
// TEST_HOST_PADDED puts the functions at other offsets.
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "host_functions.h"

#define TEST_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef TEST_HOST_PADDED
// Traps on both sides of the functions, which it moves to other offsets than in an unpadded
// build: an address kept from an unpadded build lands on a trap however the module is mapped.
[[gnu::used, gnu::noinline]] void LeadingPadding() { asm volatile(".fill 16384, 1, 0xcc"); }
#endif

constexpr const char* kFunctionNames[] = {"PaletteSearchNew",     "PaletteSearchSetQuery",
                                          "PaletteSearchGetNext", "PaletteSearchClose",
                                          "PaletteInfoNew",       "PaletteInfoDelete"};
constexpr int kFunctionCount = 6;
constexpr int kMaxArguments = 6;

std::atomic<uint64_t> callCounts[kFunctionCount];
std::atomic<intptr_t> lastArguments[kFunctionCount][kMaxArguments];

int IndexOf(const char* function) {
  for (int i = 0; i < kFunctionCount; ++i) {
    if (strcmp(kFunctionNames[i], function) == 0) return i;
  }
  return -1;
}

template <typename... Args>
int32_t Enter(int index, Args... args) {
#ifdef TEST_HOST_ANNOUNCE
  const char* name = kFunctionNames[index];
  char line[96] = "entered " TEST_HOST_MODULE_FILE " ";
  strncat(line, name, sizeof line - strlen(line) - 2);
  strcat(line, "\n");
  if (write(STDERR_FILENO, line, strlen(line)) < 0) {
  }
#endif
  intptr_t values[] = {(intptr_t)args...};
  for (int i = 0; i < static_cast<int>(sizeof...(Args)); ++i) {
    lastArguments[index][i].store(values[i], std::memory_order_relaxed);
  }
  callCounts[index].fetch_add(1, std::memory_order_relaxed);
  return TEST_HOST_MODULE_ID;
}

}  // namespace

TEST_HOST_EXPORT void* PaletteSearchNew(void* hostContext, int32_t mode) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(Enter(0, hostContext, mode)));
}

TEST_HOST_EXPORT int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind,
                                               int32_t optionA, int32_t optionB,
                                               int32_t filterCategory) {
  return Enter(1, hostSearch, text, kind, optionA, optionB, filterCategory);
}

TEST_HOST_EXPORT int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                              int32_t includeDuplicates, int32_t* more) {
  if (more != nullptr) *more = 0;
  return Enter(2, hostSearch, info, includeDuplicates, more);
}

TEST_HOST_EXPORT int32_t PaletteSearchClose(void* hostSearch) { return Enter(3, hostSearch); }

TEST_HOST_EXPORT int32_t PaletteInfoNew(PaletteInfo** info) { return Enter(4, info); }

#ifndef TEST_HOST_WITHOUT_INFO_DELETE
TEST_HOST_EXPORT int32_t PaletteInfoDelete(PaletteInfo* info) { return Enter(5, info); }
#endif

#ifdef TEST_HOST_PROBES
TEST_HOST_EXPORT const int32_t gTYRTVersion = 1;
TEST_HOST_EXPORT void* AZNewHandle(int32_t /*size*/) { return nullptr; }
#endif

// How often `function` of this module has been entered.
TEST_HOST_EXPORT uint64_t TestHostCalls(const char* function) {
  int index = IndexOf(function);
  return index < 0 ? 0 : callCounts[index].load(std::memory_order_relaxed);
}

// The arguments of the last call of `function`, as integers, in order.
TEST_HOST_EXPORT intptr_t TestHostArgument(const char* function, int position) {
  int index = IndexOf(function);
  return index < 0 ? 0 : lastArguments[index][position].load(std::memory_order_relaxed);
}

#ifdef TEST_HOST_PADDED
namespace {
[[gnu::used, gnu::noinline]] void TrailingPadding() { asm volatile(".fill 16384, 1, 0xcc"); }
}  // namespace
#endif
