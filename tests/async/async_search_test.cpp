// AsyncSearch: every result of the request and the abort flag it clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async_test_support.h"

namespace {

using async_test::AsyncTest;
using async_test::CountOf;
using async_test::HostCalls;
using async_test::Entries;
using async_test::Recorder;

struct RequestCase {
  const char* name;
  bool parses;
  bool paletteDomain;
  // The refusal code is expected back from AsyncSearch unchanged, so -4242 here also stands in
  // expectedResult.
  int32_t hostRefusal;  // 0: the host accepts the query
  int32_t expectedResult;
  bool expectSetQuery;
  bool expectWorker;
};

// The two queries rejected before the host sees them still return 0, as a started search does.
// Only the counts of set-query calls and registered workers tell these cases apart.
const RequestCase kRequests[] = {
    {"Ready", true, true, 0, 0, true, true},
    {"QueryThatDoesNotParse", false, true, 0, 0, false, false},
    {"QueryWithoutPaletteDomain", true, false, 0, 0, false, false},
    {"HostRefusesTheQuery", true, true, -4242, -4242, true, false},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestTest : public AsyncTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, ResultWorkerAndReleases) {
  const RequestCase& c = GetParam();
  std::optional<client_double::Query> query;
  if (c.parses) {
    query.emplace();
    // Only the spelling of the name changes: a lower-case "palette" must not start a search.
    if (!c.paletteDomain) query->domains[0].name = u"palette";
  }
  client_double::Reset(query);
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  script.setQueryResult = c.hostRefusal;
  SearchSession* session = Open(recorder, script);
  // Sets the flag before the request, so a request that failed to clear it would be noticed below.
  AbortAsyncSearch(session);
  // Drops the calls logged while opening, so the counts below cover AsyncSearch alone. The script
  // given to Open has to survive this, since the worker case still expects its two entries.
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
    // With a batch size of 1 the two entries fill two batches exactly. Nothing is left for the
    // final delivery, which therefore comes as null just before "complete".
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

}  // namespace
