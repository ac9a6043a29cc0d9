// The threads of a task, each held to a CPU of its own: none of them waits for another's CPU.
#include "parallel_for.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tyrt {
namespace {

// Spins until `done` holds or a second passes; the caller then reads `done` itself.
template <typename Done>
void SpinUntil(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
  }
}

// A helper held to a CPU of its own must not start on the caller's CPU alone: there it would
// wait until the caller, busy with its own share, is taken off. The caller here runs at a
// real-time priority, which its helpers inherit: nothing else takes its CPU, whatever else the
// machine runs, so a helper that needs that CPU never starts, and one that does not starts at
// once on another.
TEST(CpusTest, HelpersHeldToCpusOfTheirOwnStartWithoutTheCallersCpu) {
  cpu_set_t own;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof own, &own), 0);
  if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "one CPU: no thread is held to a CPU";
  int policy = 0;
  sched_param normal{};
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &normal), 0);
  const sched_param realTime{1};
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) != 0) {
    GTEST_SKIP() << "no real-time priority for this process";
  }
  const unsigned threads = CPU_COUNT(&own) >= 3 ? 3 : 2;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<unsigned> helpersIn{0};
  std::atomic<bool> released{false};
  bool allIn = false;
  ForEachInParallel(
      threads, threads,
      [&](size_t) {
        if (std::this_thread::get_id() != caller) {
          ++helpersIn;
          SpinUntil([&] { return released.load(); });
          return;
        }
        SpinUntil([&] { return helpersIn.load() == threads - 1; });
        allIn = helpersIn.load() == threads - 1;
        released = true;
      },
      Placement::kCpuEach);
  ASSERT_EQ(pthread_setschedparam(pthread_self(), policy, &normal), 0);
  EXPECT_TRUE(allIn) << helpersIn.load() << " of " << threads - 1
                     << " helpers began while the caller kept its CPU";
  cpu_set_t after;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&after, &own));
}

// Tasks are shared out among the threads, each run once, with or without CPUs of their own.
TEST(CpusTest, EveryTaskRunsOnceWhateverThePlacement) {
  for (const Placement placement : {Placement::kFree, Placement::kCpuEach}) {
    std::atomic<int> runs[64] = {};
    ForEachInParallel(
        64, 4, [&](size_t i) { ++runs[i]; }, placement);
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
  }
}

}  // namespace
}  // namespace tyrt
