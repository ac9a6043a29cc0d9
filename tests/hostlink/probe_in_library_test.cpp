// This executable is linked with libhost_stray.so, which defines both probe symbols and the six
// host functions: a probe found only in a library that the executable loaded does not make the
// executable the host, and the library's functions are never entered.
#include <gtest/gtest.h>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

// Defined by libhost_stray.so, as by every test host module; linking to it keeps the module in
// this executable's needed list.
extern "C" uint64_t TestHostCalls(const char* function);

namespace typs::hostlink {
namespace {

using namespace typs::hostlink::test_hosts;

class ProbeInLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProbeInLibraryTest, WithNoRunTimeLoadedTheProcessEnds) {
  ASSERT_EQ(::TestHostCalls("PaletteSearchNew"), 0u);
  EXPECT_EXIT(InitSearch(nullptr), ::testing::ExitedWithCode(1),
              "^Fatal Error: TESSARYV\\.LIB was not called from a Tessary process\\.\n$");
}

TEST_F(ProbeInLibraryTest, TheLoadedFallbackRunTimeServes) {
  EXPECT_EXIT(
      {
        void* tyffrt = LoadTestHost("libtyffrt.so");
        SearchSession* session = InitSearch(nullptr);
        FinishSearch(session);
        ReportAndExit("fallback run-time calls: " +
                      std::to_string(test_hosts::TestHostCalls(tyffrt, "PaletteSearchNew")) + "+" +
                      std::to_string(test_hosts::TestHostCalls(tyffrt, "PaletteSearchClose")));
      },
      ::testing::ExitedWithCode(0), "^fallback run-time calls: 1\\+1\n$");
}

}  // namespace
}  // namespace typs::hostlink
