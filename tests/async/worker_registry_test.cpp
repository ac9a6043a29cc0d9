// The worker registry: one sweeper, started on demand, deleting ended workers about a second
// later and ending once none is left; a worker still running survives the scans.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "async_test_support.h"

namespace {

using async_test::AsyncTest;
using async_test::Entries;
using async_test::Recorder;
using async_test::WaitUntil;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

typs::CPaletteSearchThreadMonitor& Registry() { return typs::WorkerRegistry(); }

// Releases the host's GetNext calls once opened.
class Latch {
 public:
  void Wait() {
    while (!open_.load()) std::this_thread::sleep_for(milliseconds(1));
  }
  void Open() { open_ = true; }

 private:
  std::atomic<bool> open_{false};
};

class RegistryTest : public AsyncTest {
 protected:
  void SetUp() override {
    AsyncTest::SetUp();
    // Each case starts from an idle registry (a fresh process has one).
    ASSERT_TRUE(WaitUntil([] { return !Registry().SweeperRunning(); }));
  }
};

TEST_F(RegistryTest, SweeperDeletesEndedWorkersAboutASecondLaterThenEndsAndRestarts) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  std::vector<SearchSession*> sessions;
  for (int i = 0; i < 3; ++i) sessions.push_back(Open(recorder, script));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first start" : "started again");
    recorder.Clear();
    const auto started = Clock::now();
    for (SearchSession* session : sessions) {
      ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 10), 0);
    }
    EXPECT_TRUE(Registry().SweeperRunning());
    EXPECT_EQ(Registry().RegisteredWorkers(), 3u);
    ASSERT_TRUE(recorder.WaitForFinals(3));
    ASSERT_TRUE(WaitUntil([] { return Registry().RunningWorkers() == 0; }));
    // Ended workers stay registered until the first scan, which comes after a full second. The
    // count is read before the clock, so a late read cannot meet the scan.
    const size_t registered = Registry().RegisteredWorkers();
    if (Clock::now() - started < milliseconds(900)) {
      EXPECT_EQ(registered, 3u);
    }
    ASSERT_TRUE(WaitUntil([] { return !Registry().SweeperRunning(); }, milliseconds(10000)));
    const auto lifetime = Clock::now() - started;
    EXPECT_GE(lifetime, milliseconds(1000));
    EXPECT_LE(lifetime, milliseconds(6000)) << "one scan should have deleted all three";
    EXPECT_EQ(Registry().RegisteredWorkers(), 0u);
  }
  for (SearchSession* session : sessions) FinishSearch(session);
}

TEST_F(RegistryTest, RunningWorkerSurvivesScansUntilItEnds) {
  Recorder recorder;
  Latch latch;
  host_double::Script script;
  script.entries = Entries(1);
  script.onGetNext = [&latch](int) { latch.Wait(); };
  SearchSession* session = Open(recorder, script);
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);

  std::this_thread::sleep_for(milliseconds(2300));  // two scans at least
  EXPECT_EQ(Registry().RegisteredWorkers(), 1u);
  EXPECT_TRUE(Registry().SweeperRunning());
  EXPECT_EQ(recorder.Calls(), std::vector<std::string>{});
  latch.Open();
  ASSERT_TRUE(recorder.WaitForFinals());
  ASSERT_TRUE(WaitUntil([] { return !Registry().SweeperRunning(); }, milliseconds(10000)));
  EXPECT_EQ(Registry().RegisteredWorkers(), 0u);
  FinishSearch(session);
}

TEST_F(RegistryTest, TwoThreadsStartingAtOnceGetOneSweeper) {
  Recorder recorder;
  Latch latch;
  host_double::Script script;
  script.entries = Entries(1);
  script.onGetNext = [&latch](int) { latch.Wait(); };
  SearchSession* sessions[2] = {Open(recorder, script), Open(recorder, script)};
  EXPECT_EQ(async_test::ThreadsNamed("TYPS sweeper"), 0);

  for (int attempt = 0; attempt < 20; ++attempt) {
    std::barrier start(2);
    auto request = [&](SearchSession* session) {
      start.arrive_and_wait();
      EXPECT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
    };
    std::thread first(request, sessions[0]);
    std::thread second(request, sessions[1]);
    first.join();
    second.join();
    if (attempt == 0) {
      // Both workers are held in the host; threads name themselves as they start.
      EXPECT_TRUE(WaitUntil([] { return async_test::ThreadsNamed("TYPS search") == 2; }));
      EXPECT_TRUE(WaitUntil([] { return async_test::ThreadsNamed("TYPS sweeper") == 1; }));
      std::this_thread::sleep_for(milliseconds(50));
      EXPECT_EQ(async_test::ThreadsNamed("TYPS sweeper"), 1);
      latch.Open();
    }
    // Later attempts race the two starts against each other and against the sweeper's end.
    ASSERT_TRUE(recorder.WaitForFinals(2 * (attempt + 1)));
  }
  ASSERT_TRUE(WaitUntil([] { return !Registry().SweeperRunning(); }, milliseconds(10000)));
  EXPECT_TRUE(WaitUntil([] { return async_test::ThreadsNamed("TYPS sweeper") == 0; }));
  EXPECT_EQ(Registry().RegisteredWorkers(), 0u);
  for (SearchSession* session : sessions) FinishSearch(session);
}

// A search requested while the sweeper is on its way out still gets swept: every worker is
// deleted once the searches stop, however the requests fall around the sweeper's end.
TEST_F(RegistryTest, WorkersRegisteredAroundTheSweepersEndAreStillDeleted) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(1);
  SearchSession* session = Open(recorder, script);
  const auto deadline = Clock::now() + milliseconds(2600);
  int searches = 0;
  while (Clock::now() < deadline) {
    ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
    ++searches;
    ASSERT_TRUE(recorder.WaitForFinals(searches));
    std::this_thread::sleep_for(milliseconds(searches % 7));
  }
  ASSERT_TRUE(WaitUntil([] { return !Registry().SweeperRunning(); }, milliseconds(10000)));
  EXPECT_EQ(Registry().RegisteredWorkers(), 0u);
  FinishSearch(session);
}

}  // namespace
