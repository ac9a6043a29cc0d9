// A session closed or reused while its worker runs: FinishSearch never waits and never leaves
// the worker with a freed record; correct callers see the close happen at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KRSearchClient.h"
#include "async_test_support.h"

namespace {

using async_test::AsyncTest;
using async_test::CountOf;
using async_test::HostCalls;
using async_test::Entries;
using async_test::Gate;
using async_test::Recorder;
using Calls = std::vector<std::string>;

int Closes() { return CountOf(host_double::CallNames(), "PaletteSearchClose"); }

TEST_F(AsyncTest, FinishSearchFromInsideTheFinalCallbackClosesAtOnce) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "after kSearchStopped" : "after kSearchComplete");
    Recorder recorder;
    host_double::Script script;
    script.entries = Entries(3);
    SearchSession* session = Open(recorder, script);
    host_double::Reset();
    std::atomic<int> closesInside{-1};
    recorder.onCall = [&](int index, int32_t code) {
      if (stop && index == 0) AbortAsyncSearch(session);
      if (code == kSearchComplete || code == kSearchStopped) {
        EXPECT_EQ(FinishSearch(session), 0);
        closesInside = Closes();  // the host search is closed before FinishSearch returns
      }
    };
    ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
    ASSERT_TRUE(recorder.WaitForFinals());
    EXPECT_EQ(closesInside.load(), 1);
    EXPECT_EQ(recorder.Calls(), stop ? (Calls{"hits(E1)", "stopped"})
                                     : (Calls{"hits(E1)", "hits(E2)", "hits(E3)", "hits(null)",
                                              "complete"}));
    ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  }
}

// A fetch holds the host search from one delivery to the next, but a second search on the
// session waits for one host call, not for the whole fetch: the fetch lets it in between two
// entries.
TEST_F(AsyncTest, ASecondSearchOnTheSessionGetsInBetweenTwoEntriesOfAFetch) {
  constexpr int kEntries = 20000;
  Recorder recorder;
  Gate gate;
  host_double::Script script;
  script.entries = Entries(kEntries);
  script.onGetNext = [&gate](int index) {
    if (index == 5) gate.Pass();
  };
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  // No batch before the end: the worker fetches every entry under one hold.
  ASSERT_EQ(
      AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, kEntries, kEntries), 0);
  ASSERT_TRUE(gate.WaitUntilHeld());
  std::atomic<bool> calling{false};
  std::thread second([&] {
    calling = true;
    char* xml = nullptr;
    EXPECT_EQ(SyncSearch(session, async_test::kQueryXml, &xml, 1), 0);
    KRSearch_Release(xml);
  });
  EXPECT_TRUE(async_test::WaitUntil([&] { return calling.load(); }));
  gate.Open();
  second.join();
  ASSERT_TRUE(recorder.WaitForFinals());
  // The worker's entries fetched before the second query (the first is the worker's own).
  const Calls calls = host_double::CallNames();
  int queries = 0;
  int fetchedBefore = 0;
  for (size_t i = 0; i < calls.size() && queries < 2; ++i) {
    queries += calls[i] == "PaletteSearchSetQuery";
    fetchedBefore += calls[i] == "PaletteSearchGetNext";
  }
  EXPECT_EQ(queries, 2);
  // Held for the whole fetch, the second query would come after all of its entries.
  EXPECT_LT(fetchedBefore, kEntries / 2);
  EXPECT_EQ(host_double::Overlaps(), 0);
  EXPECT_EQ(FinishSearch(session), 0);
}

TEST_F(AsyncTest, FinishSearchRightAfterTheFinalCallbackClosesAtOnce) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  const int searchesBefore = host_double::LiveSearches();
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(FinishSearch(session), 0);  // the worker may still be releasing its own objects
  EXPECT_EQ(host_double::LiveSearches(), searchesBefore - 1);
}

TEST_F(AsyncTest, FinishSearchWhileTheWorkerRunsLeavesTheCloseToTheWorker) {
  Recorder recorder;
  Gate gate;
  host_double::Script script;
  script.entries = Entries(5);
  script.onGetNext = [&gate](int index) {
    if (index == 1) gate.Pass();
  };
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  std::atomic<int> closesAtFinal{-1};
  recorder.onCall = [&](int, int32_t code) {
    if (code == kSearchComplete || code == kSearchStopped) closesAtFinal = Closes();
  };
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(gate.WaitUntilHeld());

  // The worker is inside the host: FinishSearch returns at once and closes nothing yet.
  EXPECT_EQ(FinishSearch(session), 0);
  EXPECT_EQ(Closes(), 0);
  gate.Open();
  ASSERT_TRUE(recorder.WaitForFinals());
  // The closed session stops its search at the next poll; the host search is closed once,
  // before the final callback.
  EXPECT_EQ(recorder.Calls(), (Calls{"hits(E1)", "hits(E2)", "stopped"}));
  EXPECT_EQ(closesAtFinal.load(), 1);
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  EXPECT_EQ(Closes(), 1);
  EXPECT_EQ(host_double::LiveSearches(), 0);
}

TEST_F(AsyncTest, FinishSearchFromInsideABatchCallbackStopsTheSearch) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(5);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  recorder.onCall = [&](int index, int32_t) {
    if (index == 0) {
      EXPECT_EQ(FinishSearch(session), 0);
    }
  };
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 2), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(recorder.Calls(), (Calls{"hits(E1,E2)", "stopped"}));
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  EXPECT_EQ(Closes(), 1);
}

// A second search on a session whose worker is inside the host breaks the one-search rule; the
// library still calls the host search from one thread at a time: the second request's host
// calls wait for the worker's call to return. Both searches end, and the session lives until
// both are done.
struct SecondSearchCase {
  const char* name;
  bool synchronous;
};

const SecondSearchCase kSecondSearches[] = {{"AsyncSearch", false}, {"SyncSearch", true}};

void PrintTo(const SecondSearchCase& c, std::ostream* os) { *os << c.name; }

class SecondSearchTest : public AsyncTest, public ::testing::WithParamInterface<SecondSearchCase> {
};

TEST_P(SecondSearchTest, WaitsForTheWorkersHostCallAndKeepsTheSessionAlive) {
  const SecondSearchCase& c = GetParam();
  Recorder recorder;
  Gate gate;
  std::atomic<bool> firstCall{true};
  host_double::Script script;
  script.entries = Entries(3);
  // Only the very first fetch of the first search waits.
  script.onGetNext = [&](int) {
    if (firstCall.exchange(false)) gate.Pass();
  };
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 10), 0);
  ASSERT_TRUE(gate.WaitUntilHeld());

  int32_t secondResult = -1;
  char* xml = nullptr;
  std::thread second([&] {
    secondResult = c.synchronous
                       ? SyncSearch(session, async_test::kQueryXml, &xml, 0)
                       : AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 10);
  });
  // The window in which the host would see two calls at once: until the second query reaches
  // it, or a while when (as it should) it waits for the worker's fetch.
  async_test::WaitUntil(
      [] { return CountOf(host_double::CallNames(), "PaletteSearchSetQuery") == 2; },
      std::chrono::milliseconds(200));
  gate.Open();
  second.join();
  EXPECT_EQ(secondResult, 0);
  ASSERT_TRUE(recorder.WaitForFinals(c.synchronous ? 1 : 2));
  EXPECT_EQ(host_double::Overlaps(), 0) << "two threads were inside the host search at once";
  KRSearch_Release(xml);
  EXPECT_EQ(FinishSearch(session), 0);
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  EXPECT_EQ(Closes(), 1);
  EXPECT_EQ(host_double::LiveSearches(), 0);
}

INSTANTIATE_TEST_SUITE_P(SecondSearch, SecondSearchTest, ::testing::ValuesIn(kSecondSearches),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
