// Thousands of searches running at once take no descriptor of the host's: run under a low
// descriptor limit (see CMakeLists.txt), every search still ends with exactly one final callback
// and the process holds as many descriptors as before.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vector>

#include "async_test_support.h"

namespace {

using async_test::AsyncTest;
using async_test::Entries;
using async_test::Recorder;

constexpr int kSearches = 2000;
constexpr rlim_t kDescriptorLimit = 256;

// Counted while no other directory is open: the count includes the directory's own descriptor.
int OpenDescriptors() { return async_test::DirectoryEntries("/proc/self/fd") - 1; }

int Threads() { return async_test::DirectoryEntries("/proc/self/task"); }

TEST_F(AsyncTest, ThousandsOfRunningSearchesTakeNoDescriptor) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_LE(limit.rlim_cur, kDescriptorLimit) << "run under ulimit -n " << kDescriptorLimit;
  const int descriptorsBefore = OpenDescriptors();

  async_test::Gate hold;
  host_double::Script script;
  script.entries = Entries(3);
  script.onGetNext = [&hold](int index) {
    if (index == 0) hold.Pass();
  };
  std::vector<Recorder> recorders(kSearches);
  std::vector<SearchSession*> sessions;
  for (Recorder& recorder : recorders) sessions.push_back(Open(recorder, script));
  for (SearchSession* session : sessions) {
    ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 2), 0);
  }
  ASSERT_TRUE(hold.WaitUntilHeld(kSearches, std::chrono::seconds(60)));
  // Every search is inside the host at this moment.
  EXPECT_GE(Threads(), kSearches);
  EXPECT_LE(OpenDescriptors(), descriptorsBefore + 2) << "descriptors grow with the searches";
  RecordProperty("threads", Threads());

  hold.Open();
  for (Recorder& recorder : recorders) ASSERT_TRUE(recorder.WaitForFinals());
  for (SearchSession* session : sessions) FinishSearch(session);
  ASSERT_TRUE(async_test::WaitUntil([] { return typs::WorkerRegistry().RunningWorkers() == 0; }));
  for (Recorder& recorder : recorders) {
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"hits(E1,E2)", "hits(E3)", "complete"}));
  }
  EXPECT_LE(OpenDescriptors(), descriptorsBefore + 2);
}

}  // namespace
