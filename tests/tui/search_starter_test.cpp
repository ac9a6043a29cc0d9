// The palette's search starter, over a live search whose library is a stand-in: a Start that
// takes its time never holds up the caller, and the requests made meanwhile collapse into the
// latest one.
#include "palette/search_starter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace palette_search {
namespace {

using typs::live_search::SearchId;

// The stand-in library: each AsyncSearch records its query, waits while the test holds it, and
// completes the search at once, inside the call (as the library may).
struct FakeLibrary {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool waiting = false;
  std::vector<std::string> queries;
  int aborts = 0;
};
FakeLibrary fake;
int sessionToken = 0;

SearchSession* FakeInit(void* context) {
  std::lock_guard<std::mutex> lock(fake.mutex);
  return reinterpret_cast<SearchSession*>(context != nullptr ? &sessionToken : nullptr);
}
int32_t FakeFinish(SearchSession*) { return 0; }
int32_t FakeAbort(SearchSession*) {
  std::lock_guard<std::mutex> lock(fake.mutex);
  ++fake.aborts;
  return 0;
}
// The context of the search being started, for its final callback.
void* startingContext = nullptr;
SearchSession* FakeInitRemembering(void* context) {
  startingContext = context;
  return FakeInit(context);
}
int32_t FakeAsync(SearchSession*, const char* queryXml, SearchCallback callback, uint32_t,
                  uint32_t) {
  {
    std::unique_lock<std::mutex> lock(fake.mutex);
    fake.queries.push_back(queryXml);
    fake.waiting = true;
    fake.changed.notify_all();
    fake.changed.wait(lock, [] { return !fake.held; });
    fake.waiting = false;
  }
  callback(startingContext, kSearchComplete, nullptr);
  return 0;
}

class NullSink : public typs::live_search::Sink {
  void OnBatch(SearchId, const char*) override {}
  void OnEnd(SearchId, int32_t) override {}
};

struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint64_t, SearchId>> starts;

  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return starts.size() >= count; });
  }
};

TEST(SearchStarterTest, RequestsMadeDuringASlowStartCollapseIntoTheLatest) {
  const typs::live_search::SearchFunctions functions{&FakeInitRemembering, &FakeFinish, &FakeAbort,
                                                     &FakeAsync};
  NullSink sink;
  Reports reports;
  {
    typs::live_search::LiveSearch live(functions, sink, 0, 1);
    SearchStarter starter(
        live,
        [&](uint64_t request, SearchId id) {
          std::lock_guard<std::mutex> lock(reports.mutex);
          reports.starts.emplace_back(request, id);
          reports.changed.notify_all();
        },
        [](uint64_t, int32_t) { ADD_FAILURE() << "no start fails here"; });
    {
      std::lock_guard<std::mutex> lock(fake.mutex);
      fake.held = true;
    }
    starter.Request(1, std::string("q1"));
    {
      std::unique_lock<std::mutex> lock(fake.mutex);
      ASSERT_TRUE(
          fake.changed.wait_for(lock, std::chrono::seconds(20), [] { return fake.waiting; }));
    }
    // The first Start is held inside the library; these return at once all the same.
    starter.Request(2, std::string("q2"));
    starter.Request(3, std::nullopt);
    starter.Request(4, std::string("q4"));
    {
      std::lock_guard<std::mutex> lock(fake.mutex);
      fake.held = false;
      fake.changed.notify_all();
    }
    ASSERT_TRUE(reports.WaitFor(2));
  }
  EXPECT_EQ(fake.queries, (std::vector<std::string>{"q1", "q4"}));
  EXPECT_EQ(reports.starts, (std::vector<std::pair<uint64_t, SearchId>>{{1, 1}, {4, 2}}));
}

// A palette that leaves learns whether the host holds a Start, so that it need not wait for it;
// once it has asked, no request is taken, and an idle starter says it holds none.
TEST(SearchStarterTest, StopTakingTellsWhetherAStartIsUnderWay) {
  const typs::live_search::SearchFunctions functions{&FakeInitRemembering, &FakeFinish, &FakeAbort,
                                                     &FakeAsync};
  NullSink sink;
  {
    std::lock_guard<std::mutex> lock(fake.mutex);
    fake.queries.clear();
  }
  {
    typs::live_search::LiveSearch live(functions, sink, 0, 1);
    SearchStarter starter(
        live, [](uint64_t, SearchId) {}, [](uint64_t, int32_t) {});
    {
      std::lock_guard<std::mutex> lock(fake.mutex);
      fake.held = true;
    }
    starter.Request(1, std::string("held"));
    {
      std::unique_lock<std::mutex> lock(fake.mutex);
      ASSERT_TRUE(
          fake.changed.wait_for(lock, std::chrono::seconds(20), [] { return fake.waiting; }));
    }
    EXPECT_TRUE(starter.StopTaking());
    starter.Request(2, std::string("after"));
    {
      std::lock_guard<std::mutex> lock(fake.mutex);
      fake.held = false;
      fake.changed.notify_all();
    }
  }
  EXPECT_EQ(fake.queries, (std::vector<std::string>{"held"}));

  typs::live_search::LiveSearch live(functions, sink, 0, 1);
  SearchStarter idle(
      live, [](uint64_t, SearchId) {}, [](uint64_t, int32_t) {});
  EXPECT_FALSE(idle.StopTaking());
}

}  // namespace
}  // namespace palette_search
