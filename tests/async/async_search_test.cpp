// AsyncSearch: every result of the request, the abort flag it clears, and the allocation
// failures of the request and of the worker's creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_hook.h"
#include "async_test_support.h"
#include "search_worker.h"

namespace {

using async_test::AsyncTest;
using async_test::Entries;
using async_test::Recorder;

struct RequestCase {
  const char* name;
  bool parses;
  bool paletteDomain;
  int32_t hostRefusal;  // 0: the host accepts the query
  int32_t expectedResult;
  bool expectSetQuery;
  bool expectWorker;
};

const RequestCase kRequests[] = {
    {"Ready", true, true, 0, 0, true, true},
    {"QueryThatDoesNotParse", false, true, 0, 0, false, false},
    {"QueryWithoutPaletteDomain", true, false, 0, 0, false, false},
    {"HostRefusesTheQuery", true, true, -4242, -4242, true, false},
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestTest : public AsyncTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, ResultWorkerAndReleases) {
  const RequestCase& c = GetParam();
  std::optional<client_double::Query> query;
  if (c.parses) {
    query.emplace();
    if (!c.paletteDomain) query->domains[0].name = u"palette";
  }
  client_double::Reset(query);
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  script.setQueryResult = c.hostRefusal;
  SearchSession* session = Open(recorder, script);
  AbortAsyncSearch(session);
  host_double::Reset();
  const size_t workersBefore = typs::WorkerRegistry().RegisteredWorkers();

  EXPECT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1),
            c.expectedResult);
  // Registration happens inside the call, so the count is exact here.
  EXPECT_EQ(typs::WorkerRegistry().RegisteredWorkers(), workersBefore + (c.expectWorker ? 1 : 0));
  EXPECT_EQ(CountOf(host_double::CallNames(), "PaletteSearchSetQuery"), c.expectSetQuery ? 1 : 0);
  const auto log = client_double::Log();
  EXPECT_EQ(CountOf(log, c.parses ? "ReleaseQuery" : "ReleaseQuery(null)"), 1);
  if (c.expectWorker) {
    ASSERT_TRUE(recorder.WaitForFinals());
    EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"hits(E1)", "hits(E2)", "hits(null)",
                                                          "complete"}));
  } else {
    EXPECT_FALSE(typs::AbortRequested(session)) << "the flag is cleared before the query is read";
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{});
  }
  FinishSearch(session);
}

INSTANTIATE_TEST_SUITE_P(AsyncSearch, RequestTest, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsyncTest, RecordWithoutMemoryReportsOutOfMemoryAfterReleasingTheQuery) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  const size_t workersBefore = typs::WorkerRegistry().RegisteredWorkers();

  // The record is the request's first allocation of its size once the host has the query.
  allocation_hook::Arm(sizeof(AsyncSearchParams), [] {
    return async_test::HostHasTheQuery() ? allocation_hook::Verdict::kFail
                                         : allocation_hook::Verdict::kPass;
  });
  const int32_t result = AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1);
  ASSERT_TRUE(allocation_hook::Disarm());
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
  int toSkip = sizeof(CPaletteSearchThread) == sizeof(AsyncSearchParams) ? 1 : 0;
  allocation_hook::Arm(sizeof(CPaletteSearchThread), [&toSkip] {
    if (!async_test::HostHasTheQuery() || toSkip-- > 0) return allocation_hook::Verdict::kPass;
    return allocation_hook::Verdict::kFail;
  });
  EXPECT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(allocation_hook::Disarm());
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

}  // namespace
