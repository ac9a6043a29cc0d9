// One session's searches on several threads at once over the reference host run-time, whose
// search objects serve one thread at a time: two workers and a synchronous search share the
// session. Under ThreadSanitizer any call into the host search from two threads at once shows as
// a race inside the run-time (its query replacing the match list that a fetch reads).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"

namespace {

// Every entry of the built-in catalog whose title or keywords hold an "e".
constexpr const char* kQuery =
    R"(<query><domain name="Palette"/><kind>ControlAndFunction</kind><terms><term>e</term></terms></query>)";

class Finals {
 public:
  static void Callback(void* context, int32_t code, const char*) {
    if (code != kSearchComplete && code != kSearchStopped) return;
    auto* self = static_cast<Finals*>(context);
    std::lock_guard<std::mutex> guard(self->lock_);
    ++self->count_;
    self->changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return count_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(HostRuntimeSharing, SearchesOfOneSessionCallTheHostFromOneThreadAtATime) {
  constexpr int kRounds = 20;
  Finals finals;
  SearchSession* session = InitSearch(&finals);
  ASSERT_NE(session, nullptr);
  for (int round = 0; round < kRounds; ++round) {
    // Batches of one: the workers go back and forth between the host and the callback.
    ASSERT_EQ(AsyncSearch(session, kQuery, Finals::Callback, 0, 1), 0);
    ASSERT_EQ(AsyncSearch(session, kQuery, Finals::Callback, 0, 1), 0);
    char* xml = nullptr;
    EXPECT_EQ(SyncSearch(session, kQuery, &xml, 0), 0);
    EXPECT_NE(xml, nullptr);
    KRSearch_Release(xml);
    ASSERT_TRUE(finals.WaitFor(2 * (round + 1)));
  }
  EXPECT_EQ(FinishSearch(session), 0);
}

}  // namespace
