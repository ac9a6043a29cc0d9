// An executable that exports one probe symbol (EXECUTABLE_PROBE picks which) and the six host
// functions is itself the host module, ahead of a loaded libtyrt.so.
#include <gtest/gtest.h>

#include <atomic>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

// Exports stub host functions from the test program itself and checks that InitSearch and
// FinishSearch reach them, both before and after the test loads libtyrt.so. The stubs search
// nothing; they count calls, and the test compares the counts around each session.
#define EXECUTABLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> searchesMade{0};
std::atomic<int> searchesClosed{0};
std::atomic<int> otherCalls{0};
// Only its address matters: a non-null handle that PaletteSearchClose can recognise.
int searchRecord;
}  // namespace

#if EXECUTABLE_PROBE_GTYRTVERSION
// A namespace-scope const is normally local to its file; the extern "C" in the macro gives it
// external linkage, so it can be found by name.
EXECUTABLE_EXPORT const int32_t gTYRTVersion = 1;
#else
EXECUTABLE_EXPORT void* AZNewHandle(int32_t) { return nullptr; }
#endif

EXECUTABLE_EXPORT void* PaletteSearchNew(void*, int32_t) {
  searchesMade.fetch_add(1);
  return &searchRecord;
}
EXECUTABLE_EXPORT int32_t PaletteSearchSetQuery(void*, const char16_t*, int32_t, int32_t, int32_t,
                                                int32_t) {
  return otherCalls.fetch_add(1);
}
EXECUTABLE_EXPORT int32_t PaletteSearchGetNext(void*, PaletteInfo*, int32_t, int32_t*) {
  return otherCalls.fetch_add(1);
}
EXECUTABLE_EXPORT int32_t PaletteSearchClose(void* search) {
  if (search == &searchRecord) searchesClosed.fetch_add(1);
  return 0;
}
EXECUTABLE_EXPORT int32_t PaletteInfoNew(PaletteInfo**) { return otherCalls.fetch_add(1); }
EXECUTABLE_EXPORT int32_t PaletteInfoDelete(PaletteInfo*) { return otherCalls.fetch_add(1); }

namespace typs::hostlink {
namespace {

using namespace typs::hostlink::test_hosts;

TEST(ExecutableHostTest, TheExecutableServesAheadOfTheLoadedRunTime) {
  ASSERT_EQ(searchesMade.load(), 0);
  SearchSession* session = InitSearch(nullptr);
  EXPECT_EQ(searchesMade.load(), 1);
  FinishSearch(session);
  EXPECT_EQ(searchesClosed.load(), 1);

  void* tyrt = LoadTestHost("libtyrt.so");
  uint64_t tyrtCalls = TestHostCalls(tyrt, "PaletteSearchNew");
  session = InitSearch(nullptr);
  EXPECT_EQ(searchesMade.load(), 2);
  // The library's own count must stand still while the executable's goes from 1 to 2.
  EXPECT_EQ(TestHostCalls(tyrt, "PaletteSearchNew"), tyrtCalls);
  FinishSearch(session);
  EXPECT_EQ(searchesClosed.load(), 2);
}

}  // namespace
}  // namespace typs::hostlink
