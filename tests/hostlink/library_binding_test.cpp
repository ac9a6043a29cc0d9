// The binding as linked into libTYPaletteSearch.so, reached through InitSearch and FinishSearch
// (PaletteSearchNew and PaletteSearchClose). This executable exports host functions of its own
// but no probe symbol: it is not a host, and its functions must never replace the library's
// stubs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

namespace {

std::atomic<int> executableEntries{0};

void AnnounceExecutableEntry(const char* function) {
  executableEntries.fetch_add(1);
  dprintf(STDERR_FILENO, "entered the executable's %s\n", function);
}

}  // namespace

#define EXECUTABLE_EXPORT extern "C" __attribute__((visibility("default")))

// Hooks of the same names as the library's: the setters must call the library's own.
namespace {
std::atomic<int> executableHookCalls{0};
}  // namespace
EXECUTABLE_EXPORT void SetTYRTModuleHook(void*) { executableHookCalls.fetch_add(1); }
EXECUTABLE_EXPORT void SetTYRTTLSIndexHook(int32_t) { executableHookCalls.fetch_add(1); }

EXECUTABLE_EXPORT void* PaletteSearchNew(void*, int32_t) {
  AnnounceExecutableEntry("PaletteSearchNew");
  return nullptr;
}
EXECUTABLE_EXPORT int32_t PaletteSearchClose(void*) {
  AnnounceExecutableEntry("PaletteSearchClose");
  return 0;
}

namespace typs::hostlink {
namespace {

using namespace typs::hostlink::test_hosts;

class LibraryBindingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    hostA = LoadTestHost("libhost_a.so");
    hostB = LoadTestHost("libhost_b.so");
  }
  void TearDown() override {
    SetTYRTModule(nullptr);
    SetTYRTTLSIndex(-1);
  }
  static void* hostA;
  static void* hostB;
};

void* LibraryBindingTest::hostA = nullptr;
void* LibraryBindingTest::hostB = nullptr;

TEST_F(LibraryBindingTest, TheStoredModuleServesAndTheExecutablesFunctionsAreNotCalled) {
  SetTYRTModule(hostA);
  uint64_t newsBefore = TestHostCalls(hostA, "PaletteSearchNew");
  uint64_t closesBefore = TestHostCalls(hostA, "PaletteSearchClose");
  int context = 0;
  SearchSession* session = InitSearch(&context);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(TestHostCalls(hostA, "PaletteSearchNew"), newsBefore + 1);
  EXPECT_EQ(TestHostArgument(hostA, "PaletteSearchNew", 0), reinterpret_cast<intptr_t>(&context));
  EXPECT_EQ(TestHostArgument(hostA, "PaletteSearchNew", 1), 2);

  // The session's host search is the value module A returned; another module may close it.
  SetTYRTModule(hostB);
  uint64_t closesBeforeB = TestHostCalls(hostB, "PaletteSearchClose");
  EXPECT_EQ(FinishSearch(session), 0);
  EXPECT_EQ(TestHostCalls(hostA, "PaletteSearchClose"), closesBefore);
  EXPECT_EQ(TestHostCalls(hostB, "PaletteSearchClose"), closesBeforeB + 1);
  EXPECT_EQ(TestHostArgument(hostB, "PaletteSearchClose", 0), kHostAId);
  EXPECT_EQ(executableEntries.load(), 0);
}

TEST_F(LibraryBindingTest, TheCallingThreadsSlotServes) {
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
  ASSERT_EQ(pthread_setspecific(key, hostB), 0);
  SetTYRTModule(hostA);
  SetTYRTTLSIndex(static_cast<int32_t>(key));
  uint64_t newsBeforeA = TestHostCalls(hostA, "PaletteSearchNew");
  uint64_t newsBeforeB = TestHostCalls(hostB, "PaletteSearchNew");
  SearchSession* session = InitSearch(nullptr);
  EXPECT_EQ(TestHostCalls(hostA, "PaletteSearchNew"), newsBeforeA);
  EXPECT_EQ(TestHostCalls(hostB, "PaletteSearchNew"), newsBeforeB + 1);
  FinishSearch(session);
  SetTYRTTLSIndex(-1);
  pthread_setspecific(key, nullptr);
  pthread_key_delete(key);
  EXPECT_EQ(executableEntries.load(), 0);
}

TEST_F(LibraryBindingTest, TheSettersCallTheLibrarysOwnHooks) {
  SetTYRTModule(hostB);
  SetTYRTTLSIndex(0);
  SetTYRTTLSIndex(-1);
  SetTYRTModule(nullptr);
  EXPECT_EQ(executableHookCalls.load(), 0);
}

TEST_F(LibraryBindingTest, NoModuleEndsTheProcessBeforeAnyHostFunction) {
  EXPECT_EXIT(InitSearch(nullptr), ::testing::ExitedWithCode(1),
              "^Fatal Error: TESSARYV\\.LIB was not called from a Tessary process\\.\n$");
}

}  // namespace
}  // namespace typs::hostlink
