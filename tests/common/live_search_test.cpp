// The current search of a search-as-you-type front end, over the real library and search client
// with the slow test run-time, whose entries come only when the test lets them.
#include "live_search/live_search.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "slow_runtime.h"

namespace {

using typs::live_search::LiveSearch;
using typs::live_search::SearchFunctions;
using typs::live_search::SearchId;

const SearchFunctions kLinked{&InitSearch, &FinishSearch, &AbortAsyncSearch, &AsyncSearch};

std::string Query(const std::string& term) {
  return "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind><terms><term>" + term +
         "</term></terms></query>";
}

// "id:title" per hit of a batch, and "id:end(complete|stopped)" per end, in arrival order.
class RecordingSink : public typs::live_search::Sink {
 public:
  void OnBatch(SearchId search, const char* xml) override {
    if (throwOnBatch) throw std::runtime_error("sink failure");
    std::vector<std::string> titles;
    auto visit = [](void* context, double, size_t count, const char* const* names,
                    const char* const* values) {
      for (size_t i = 0; i < count; ++i) {
        if (std::string(names[i]) == "Title") {
          static_cast<std::vector<std::string>*>(context)->push_back(values[i]);
        }
      }
    };
    ASSERT_EQ(KRSearch_ReadHitListXML(xml, visit, &titles), 0);
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& title : titles) events_.push_back(std::to_string(search) + ":" + title);
    changed_.notify_all();
  }
  void OnEnd(SearchId search, int32_t code) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::to_string(search) + (code == kSearchComplete  ? ":end(complete)"
                                                : code == kSearchStopped ? ":end(stopped)"
                                                                         : ":end(other)"));
    ++ends_;
    changed_.notify_all();
  }
  bool WaitForEnds(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return ends_ >= count; });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

  bool throwOnBatch = false;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  int ends_ = 0;
};

// Holds the run-time while it lives; declared after the live search, it lets the held entries
// go before the live search's destructor waits for them, also when an assertion fails.
struct Held {
  Held() { SlowRuntime_Hold(); }
  ~Held() { SlowRuntime_Release(); }
};

class LiveSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    void* runtime = dlopen("libtyrt.so", RTLD_NOW | RTLD_NOLOAD);
    if (runtime == nullptr) {
      std::fprintf(stderr, "the slow run-time is not loaded: %s\n", dlerror());
      std::abort();
    }
    SetTYRTModule(runtime);
  }
  void SetUp() override { SlowRuntime_Release(); }
  void TearDown() override {
    SlowRuntime_Release();
    EXPECT_EQ(SlowRuntime_LiveSearches(), 0) << "a session was left unfinished";
  }
};

TEST_F(LiveSearchTest, DeliversTheBatchesAndTheEndOfTheCurrentSearch) {
  RecordingSink sink;
  {
    LiveSearch live(kLinked, sink, 0, 2);
    SearchId id = 0;
    ASSERT_EQ(live.Start(Query("x"), &id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(live.Current(), 1u);
    ASSERT_TRUE(live.WaitForEnd(std::chrono::seconds(20)));
    EXPECT_FALSE(live.Running());
    ASSERT_TRUE(sink.WaitForEnds(1));
  }
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"1:[x] alpha", "1:[x] beta", "1:[x] gamma",
                                                     "1:end(complete)"}));
}

// With one hit per batch, the superseded search's worker delivers the entry it was waiting for
// before it sees the abort; that batch must not reach the sink.
TEST_F(LiveSearchTest, ASupersededSearchNeverReachesTheSink) {
  RecordingSink sink;
  {
    LiveSearch live(kLinked, sink, 0, 1);
    Held held;
    ASSERT_EQ(live.Start(Query("a")), 0);
    ASSERT_EQ(SlowRuntime_WaitForWaiting(1, 20000), 1);
    // Returns while the first search is still held: a new search never waits for the old one.
    SearchId id = 0;
    ASSERT_EQ(live.Start(Query("ab"), &id), 0);
    EXPECT_EQ(id, 2u);
    ASSERT_EQ(SlowRuntime_WaitForWaiting(2, 20000), 1);
    SlowRuntime_Release();
    ASSERT_TRUE(sink.WaitForEnds(1));
  }
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"2:[ab] alpha", "2:[ab] beta", "2:[ab] gamma",
                                                     "2:end(complete)"}));
}

TEST_F(LiveSearchTest, AbortEndsTheCurrentSearchAsStopped) {
  RecordingSink sink;
  LiveSearch live(kLinked, sink, 0, 1);
  Held held;
  ASSERT_EQ(live.Start(Query("x")), 0);
  ASSERT_EQ(SlowRuntime_WaitForWaiting(1, 20000), 1);
  EXPECT_TRUE(live.Running());
  EXPECT_FALSE(live.WaitForEnd(std::chrono::milliseconds(0)));
  live.Abort();
  SlowRuntime_Release();
  ASSERT_TRUE(live.WaitForEnd(std::chrono::seconds(20)));
  ASSERT_TRUE(sink.WaitForEnds(1));
  // The entry being fetched when the abort came is delivered; nothing after it.
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"1:[x] alpha", "1:end(stopped)"}));
}

TEST_F(LiveSearchTest, ASinkThatThrowsStopsItsSearch) {
  RecordingSink sink;
  sink.throwOnBatch = true;
  LiveSearch live(kLinked, sink, 0, 1);
  ASSERT_EQ(live.Start(Query("x")), 0);
  ASSERT_TRUE(sink.WaitForEnds(1));
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"1:end(stopped)"}));
}

// Counts the aborts the live search asks for, so that a test can wait for them.
std::mutex abortLock;
std::condition_variable abortsChanged;
int aborts = 0;
int32_t CountingAbort(SearchSession* session) {
  {
    std::lock_guard<std::mutex> guard(abortLock);
    ++aborts;
    abortsChanged.notify_all();
  }
  return AbortAsyncSearch(session);
}

// The destructor aborts what runs, waits for every final callback (the held searches cannot
// end before the release, which comes once the destructor has asked for its aborts) and
// finishes every session; no sink call comes during it.
TEST_F(LiveSearchTest, DestructionWaitsForEverySearchAndFinishesItsSession) {
  static const SearchFunctions kCounting{&InitSearch, &FinishSearch, &CountingAbort, &AsyncSearch};
  RecordingSink sink;
  auto live = std::make_unique<LiveSearch>(kCounting, sink, 0, 1);
  Held held;
  // Each search is let reach its first fetch before the next one, which would otherwise stop it
  // before it fetched anything.
  int waiting = 0;
  for (const char* term : {"a", "ab", "abc"}) {
    ASSERT_EQ(live->Start(Query(term)), 0);
    ASSERT_EQ(SlowRuntime_WaitForWaiting(++waiting, 20000), 1);
  }
  const int abortsBefore = [] {
    std::lock_guard<std::mutex> guard(abortLock);
    return aborts;
  }();
  std::thread destroyer([&] { live.reset(); });
  {
    std::unique_lock<std::mutex> guard(abortLock);
    ASSERT_TRUE(abortsChanged.wait_for(guard, std::chrono::seconds(20),
                                       [&] { return aborts >= abortsBefore + 3; }));
  }
  SlowRuntime_Release();
  destroyer.join();
  EXPECT_EQ(SlowRuntime_LiveSearches(), 0);
  EXPECT_EQ(SlowRuntime_Waiting(), 0);
  EXPECT_EQ(sink.Events(), std::vector<std::string>{});
}

// A search that cannot start leaves no search current, and the one before it is stopped all
// the same: its results belong to a query the user has already changed.
TEST_F(LiveSearchTest, AFailedStartSupersedesThePreviousSearch) {
  static bool failNext = false;
  static const SearchFunctions kFailing{
      [](void* context) { return failNext ? nullptr : InitSearch(context); }, &FinishSearch,
      &AbortAsyncSearch, &AsyncSearch};
  RecordingSink sink;
  LiveSearch live(kFailing, sink, 0, 1);
  Held held;
  ASSERT_EQ(live.Start(Query("a")), 0);
  ASSERT_EQ(SlowRuntime_WaitForWaiting(1, 20000), 1);
  failNext = true;
  EXPECT_EQ(live.Start(Query("ab")), kSearchOutOfMemory);
  failNext = false;
  EXPECT_EQ(live.Current(), 0u);
  EXPECT_FALSE(live.Running());
  EXPECT_TRUE(live.WaitForEnd(std::chrono::milliseconds(0)));
  SlowRuntime_Release();
  // The aborted search ends with at most the one entry it was fetching, never shown.
  ASSERT_EQ(live.Start(Query("abc")), 0);
  ASSERT_TRUE(sink.WaitForEnds(1));
  EXPECT_EQ(sink.Events(), (std::vector<std::string>{"3:[abc] alpha", "3:[abc] beta",
                                                     "3:[abc] gamma", "3:end(complete)"}));
}

}  // namespace
