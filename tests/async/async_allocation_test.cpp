// What happens at the request's own allocations: the record or the worker cannot be
// allocated, or an abort arrives between AsyncSearch's clear and the worker's first poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_new.h"
#include "async_test_support.h"
#include "search_worker.h"

namespace {

using async_test::AsyncTest;
using async_test::CountOf;
using async_test::Entries;
using async_test::HostCalls;
using async_test::Recorder;

TEST_F(AsyncTest, RecordWithoutMemoryReportsOutOfMemoryAfterReleasingTheQuery) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  const size_t workersBefore = typs::WorkerRegistry().RegisteredWorkers();

  // The record is the request's first allocation of its size once the host has the query.
  failing_new::Arm(sizeof(typs::AsyncSearchParams), [] {
    return async_test::HostHasTheQuery() ? failing_new::Verdict::kFail
                                         : failing_new::Verdict::kPass;
  });
  const int32_t result = AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1);
  ASSERT_TRUE(failing_new::Disarm());
  EXPECT_EQ(result, kSearchOutOfMemory);
  EXPECT_EQ(typs::WorkerRegistry().RegisteredWorkers(), workersBefore);
  // The host already holds the new query; the query object is released once.
  EXPECT_EQ(HostCalls(), std::vector<std::string>{"PaletteSearchSetQuery"});
  EXPECT_EQ(CountOf(client_double::Log(), "ReleaseQuery"), 1);
  // No worker holds the session: it closes at once.
  const int searchesBefore = host_double::LiveSearches();
  FinishSearch(session);
  EXPECT_EQ(host_double::LiveSearches(), searchesBefore - 1);
  EXPECT_EQ(recorder.Calls(), std::vector<std::string>{});
}

TEST_F(AsyncTest, WorkerWithoutMemoryStartsNothingAndFreesTheLock) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  const size_t workersBefore = typs::WorkerRegistry().RegisteredWorkers();
  const bool sweeperBefore = typs::WorkerRegistry().SweeperRunning();

  // Once the host has the query, the record comes first and the thread object next; they may
  // have the same size.
  int toSkip = sizeof(typs::CPaletteSearchThread) == sizeof(typs::AsyncSearchParams) ? 1 : 0;
  failing_new::Arm(sizeof(typs::CPaletteSearchThread), [&toSkip] {
    if (!async_test::HostHasTheQuery() || toSkip-- > 0) return failing_new::Verdict::kPass;
    return failing_new::Verdict::kFail;
  });
  // No callback will come, and the result says so.
  EXPECT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1),
            kSearchOutOfMemory);
  ASSERT_TRUE(failing_new::Disarm());
  EXPECT_EQ(typs::WorkerRegistry().RegisteredWorkers(), workersBefore);
  EXPECT_EQ(typs::WorkerRegistry().SweeperRunning(), sweeperBefore);
  EXPECT_EQ(CountOf(HostCalls(), "PaletteInfoNew"), 0);
  EXPECT_EQ(CountOf(client_double::Log(), "ReleaseQuery"), 1);

  // The lock is free and the session holds no worker: the next search runs normally.
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 5), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"hits(E1,E2)", "complete"}));
  const int searchesBefore = host_double::LiveSearches();
  FinishSearch(session);
  EXPECT_EQ(host_double::LiveSearches(), searchesBefore - 1);
}

TEST_F(AsyncTest, AbortAfterTheClearButBeforeRunMakesNothing) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(3);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  // The record's allocation comes after AsyncSearch cleared the flag and before the worker
  // exists: abort right there.
  failing_new::Arm(sizeof(typs::AsyncSearchParams), [session] {
    if (!async_test::HostHasTheQuery()) return failing_new::Verdict::kPass;
    AbortAsyncSearch(session);
    return failing_new::Verdict::kDone;
  });
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(failing_new::Disarm());
  ASSERT_TRUE(recorder.WaitForFinals());
  ASSERT_TRUE(async_test::WaitUntil(
      [] { return CountOf(host_double::CallNames(), "PaletteInfoDelete") == 1; }));
  EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"stopped"});
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{"PaletteSearchSetQuery", "PaletteInfoDelete"}));
  EXPECT_EQ(CountOf(client_double::Log(), "NewHitList"), 0);
  EXPECT_EQ(host_double::Calls().back().info, nullptr);
  FinishSearch(session);
}

}  // namespace
