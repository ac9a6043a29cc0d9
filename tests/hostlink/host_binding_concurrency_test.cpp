// Threads whose slots name different modules call the same host function at once: each call
// must reach its own module, however the row is being rewritten meanwhile.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

namespace typs::hostlink {
namespace {

using namespace typs::hostlink::test_hosts;

TEST(HostBindingConcurrencyTest, EachThreadReachesTheModuleInItsSlot) {
  void* hostA = LoadTestHost("libhost_a.so");
  void* hostB = LoadTestHost("libhost_b.so");
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
  SetTYRTTLSIndex(static_cast<int32_t>(key));

  constexpr int kThreads = 4;
  constexpr int kCalls = 4000;
  const uint64_t closesBeforeA = TestHostCalls(hostA, "PaletteSearchClose");
  const uint64_t closesBeforeB = TestHostCalls(hostB, "PaletteSearchClose");
  std::atomic<int> wrongModule{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      bool useA = t % 2 == 0;
      pthread_setspecific(key, useA ? hostA : hostB);
      const int32_t own = useA ? kHostAId : kHostBId;
      start.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i) {
        // Same function on every thread, and now and then another that shares no row.
        if (PaletteSearchClose(nullptr) != own) wrongModule.fetch_add(1);
        if (i % 16 == 0 && PaletteInfoNew(nullptr) != own) wrongModule.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrongModule.load(), 0);
  EXPECT_EQ(TestHostCalls(hostA, "PaletteSearchClose") - closesBeforeA, 2u * kCalls);
  EXPECT_EQ(TestHostCalls(hostB, "PaletteSearchClose") - closesBeforeB, 2u * kCalls);
  SetTYRTTLSIndex(-1);
  pthread_key_delete(key);
}

}  // namespace
}  // namespace typs::hostlink
