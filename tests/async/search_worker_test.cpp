// The search worker: the exact sequence of callback calls for batches, limits, aborts and
// failures, and what the worker makes, calls and releases on each path.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "async_test_support.h"
#include "search_worker.h"

namespace {

using async_test::AsyncTest;
using async_test::CountOf;
using async_test::HostCalls;
using async_test::Entries;
using async_test::Recorder;
using Calls = std::vector<std::string>;

// One search setup and the exact trace it must leave. getNextCalls counts the fetch that finds the
// end, so a search that runs out of entries makes one call more than it has entries (25 entries,
// 26 calls), while one stopped by its limit makes no extra call.
struct SequenceCase {
  const char* name;
  int entries;
  std::vector<int> untitled;  // 1-based entries without a title
  // In these rows 0 means no limit. Only entries that became hits count towards it.
  uint32_t maxHits;
  // With 0 there are no intermediate batches, and the hits go out together at the end.
  uint32_t batchSize;
  // Zero-based index of the fetch that fails: with 3, the calls 0 to 2 yield E1 to E3 and the
  // fourth call fails, which makes getNextCalls 4.
  int failGetNextAt;  // -1: no failure
  Calls expected;
  int getNextCalls;
};

// A full batch goes out as soon as its last hit is in, so 20 entries in batches of 10 leave
// nothing for the end and the final delivery is hits(null). The limit takes precedence over the
// batch: with maxHits 20 the 20th hit ends the search, its ten hits are themselves the final
// delivery, and no hits(null) follows. A failing fetch ends the search like the end of the entries
// does, with "complete" and whatever was pending.
const SequenceCase kSequences[] = {
    {"NoEntry", 0, {}, 0, 10, -1, {"hits(null)", "complete"}, 1},
    {"Batch10Of25", 25, {}, 0, 10, -1,
     {"hits(E1,E2,E3,E4,E5,E6,E7,E8,E9,E10)", "hits(E11,E12,E13,E14,E15,E16,E17,E18,E19,E20)",
      "hits(E21,E22,E23,E24,E25)", "complete"},
     26},
    {"Batch10Of20EndsWithEmptyDelivery", 20, {}, 0, 10, -1,
     {"hits(E1,E2,E3,E4,E5,E6,E7,E8,E9,E10)", "hits(E11,E12,E13,E14,E15,E16,E17,E18,E19,E20)",
      "hits(null)", "complete"},
     21},
    {"LimitOnABatchBoundaryGoesOutWithTheFinalDelivery", 30, {}, 20, 10, -1,
     {"hits(E1,E2,E3,E4,E5,E6,E7,E8,E9,E10)", "hits(E11,E12,E13,E14,E15,E16,E17,E18,E19,E20)",
      "complete"},
     20},
    {"BatchAboveTheLimit", 30, {}, 7, 50, -1, {"hits(E1,E2,E3,E4,E5,E6,E7)", "complete"}, 7},
    {"Batch1WithoutLimit", 3, {}, 0, 1, -1,
     {"hits(E1)", "hits(E2)", "hits(E3)", "hits(null)", "complete"}, 4},
    {"Batch1WithLimit", 5, {}, 3, 1, -1, {"hits(E1)", "hits(E2)", "hits(E3)", "complete"}, 3},
    {"EntryWithoutHitIsNotCountedForABatch", 3, {2}, 0, 2, -1,
     {"hits(E1,E3)", "hits(null)", "complete"}, 4},
    {"EntryWithoutHitIsNotCountedForTheLimit", 4, {2}, 2, 10, -1, {"hits(E1,E3)", "complete"}, 3},
    {"Batch0DeliversEverythingAtTheEnd", 5, {}, 0, 0, -1, {"hits(E1,E2,E3,E4,E5)", "complete"}, 6},
    {"Batch0WithLimit", 5, {}, 3, 0, -1, {"hits(E1,E2,E3)", "complete"}, 3},
    {"Batch0WithoutEntries", 0, {}, 0, 0, -1, {"hits(null)", "complete"}, 1},
    {"FailingGetNextDeliversThePendingHits", 10, {}, 0, 2, 3,
     {"hits(E1,E2)", "hits(E3)", "complete"}, 4},
    {"GetNextFailingAtOnce", 10, {}, 0, 2, 0, {"hits(null)", "complete"}, 1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SequenceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface rather than TestWithParam because AsyncTest already brings the
// ::testing::Test base.
class SequenceTest : public AsyncTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, CallsAreExactlyTheExpectedSequence) {
  const SequenceCase& c = GetParam();
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(c.entries, c.untitled);
  script.failGetNextAt = c.failGetNextAt;
  SearchSession* session = Open(recorder, script);
  // Empties the host log of what Open did, so the counts below cover this search alone. The
  // session keeps running on the script it was opened with.
  host_double::Reset();

  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, c.maxHits,
                        c.batchSize),
            0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(recorder.Calls(), c.expected);
  // The final callback comes before the worker deletes its record. Reading the log without this
  // wait could miss the PaletteInfoDelete that is expected as the last call.
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  const auto calls = HostCalls();
  EXPECT_EQ(CountOf(calls, "PaletteSearchGetNext"), c.getNextCalls);
  // One record for the whole search, deleted last.
  EXPECT_EQ(CountOf(calls, "PaletteInfoNew"), 1);
  EXPECT_EQ(calls.back(), "PaletteInfoDelete");
  EXPECT_EQ(FinishSearch(session), 0);
}

// The row's name becomes part of the test's name, so names in the table must be unique and made
// only of characters GoogleTest accepts there, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Worker, SequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsyncTest, WorkerPassesTheDuplicateChoiceAndReleasesInOrder) {
  client_double::Query query;
  query.domains[0].attributes = {{u"Duplicate", u"false"}};
  client_double::Reset(query);
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(3);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  // The record is deleted only after the final callback.
  std::atomic<int> deletesBeforeFinal{-1};
  recorder.onCall = [&](int, int32_t code) {
    if (code == kSearchComplete) {
      deletesBeforeFinal = CountOf(host_double::CallNames(),
                                                          "PaletteInfoDelete");
    }
  };

  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 2), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  // The log read below ends with the hit list's release, which follows the record's deletion.
  ASSERT_TRUE(async_test::WaitUntil(async_test::HitListReleased));
  EXPECT_EQ(deletesBeforeFinal.load(), 0);
  for (const host_double::Call& call : host_double::Calls()) {
    if (call.function == "PaletteSearchGetNext") {
      EXPECT_EQ(call.includeDuplicates, 0);
    }
  }
  // The worker's own part of the client log, from its hit list on (the caller's release of the
  // query may fall anywhere in it).
  std::vector<std::string> workerLog;
  bool started = false;
  for (const std::string& line : client_double::Log()) {
    started = started || line == "NewHitList";
    if (started && line != "ReleaseQuery") workerLog.push_back(line);
  }
  // The second list takes the hits that cannot be made whole; it goes before the hits' list.
  const std::vector<std::string> expected = {
      "NewHitList",   "NewHitList", "NewHit",        "NewHit",         "Convert",
      "Release(xml)", "NewHit",     "Convert",       "Release(xml)",   "Release(null)",
      "ReleaseHitList", "ReleaseHitList"};
  EXPECT_EQ(workerLog, expected);
  FinishSearch(session);
}

// A failure to arm before the worker has fetched anything, with the calls each side must still
// see.
struct FailureCase {
  const char* name;
  bool noHitList;
  bool noInfo;
  std::vector<std::string> hostCalls;  // after PaletteSearchSetQuery
  std::vector<std::string> clientTail;  // the worker's part of the client log
};

// The rows show the order of creation: the host record comes first, so without it no hit list is
// requested, while a missing hit list still leaves a record to delete. Both clean-up calls are
// made in either case, even for the object that was not made, and no PaletteSearchGetNext appears.
const FailureCase kFailures[] = {
    {"NoHitList", true, false, {"PaletteInfoNew", "PaletteInfoDelete"},
     {"NewHitList", "Release(null)", "ReleaseHitList(null)"}},
    {"NoPaletteInfo", false, true, {"PaletteInfoNew", "PaletteInfoDelete"},
     {"Release(null)", "ReleaseHitList(null)"}},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public AsyncTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, StopsWithOneCallAndReleasesWhatWasMade) {
  const FailureCase& c = GetParam();
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(3);
  script.infoNewMakesNothing = c.noInfo;
  host_double::Reset(script);  // PaletteInfoNew reads the default script
  SearchSession* session = Open(recorder, script);
  // Clears the calls made by Open but passes the script again, since a plain Reset() would also
  // drop infoNewMakesNothing before the worker asks for its record.
  host_double::Reset(script);
  if (c.noHitList) client_double::FailNewHitList();

  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  // Both logs are read to their ends: the record's deletion, then the hit list's release.
  ASSERT_TRUE(async_test::WaitUntil([] {
    return CountOf(host_double::CallNames(), "PaletteInfoDelete") == 1 &&
           async_test::HitListReleased();
  }));
  EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"stopped"});
  auto calls = HostCalls();
  ASSERT_FALSE(calls.empty());
  // Setting the query is part of the request and precedes the worker's calls, so it is checked and
  // removed before the comparison with the row.
  EXPECT_EQ(calls.front(), "PaletteSearchSetQuery");
  calls.erase(calls.begin());
  EXPECT_EQ(calls, c.hostCalls);
  // The worker's lines; the caller's ReleaseQuery may fall anywhere among them.
  const std::vector<std::string> log = client_double::Log();
  std::vector<std::string> worker;
  for (const std::string& line : log) {
    // rfind with position 0 is a prefix test. The parenthesis in "Release(" keeps out
    // ReleaseQuery, and also ReleaseHitList, which therefore needs its own test.
    if (line == "NewHitList" || line.rfind("Release(", 0) == 0 ||
        line.rfind("ReleaseHitList", 0) == 0) {
      worker.push_back(line);
    }
  }
  EXPECT_EQ(worker, c.clientTail);
  FinishSearch(session);
}

INSTANTIATE_TEST_SUITE_P(Worker, FailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AsyncTest, NullCallbackStillRendersAndReleasesEverything) {
  Recorder unused;
  host_double::Script script;
  script.entries = Entries(5);
  SearchSession* session = Open(unused, script);
  host_double::Reset();

  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, nullptr, 0, 2), 0);
  // With no callback there is no final call to wait for, so the end is recognised by the record's
  // deletion and by the client having no live objects left.
  ASSERT_TRUE(async_test::WaitUntil([] {
    return CountOf(host_double::CallNames(), "PaletteInfoDelete") == 1 &&
           client_double::LiveObjects() == 0;
  }));
  // Five entries and the fetch that finds the end.
  EXPECT_EQ(CountOf(HostCalls(), "PaletteSearchGetNext"), 6);
  const auto log = client_double::Log();
  EXPECT_EQ(CountOf(log, "Convert"), 3);  // two batches and the final delivery
  EXPECT_EQ(CountOf(log, "Release(xml)"), 3);
  EXPECT_EQ(CountOf(log, "Release(null)"), 1);  // the final report
  EXPECT_EQ(unused.Calls(), std::vector<std::string>{});
  FinishSearch(session);
}

// Where an abort lands decides the sequence.
struct AbortCase {
  const char* name;
  int entries;
  uint32_t batchSize;
  // Both abort positions count from 0.
  int abortAtCall;     // abort from inside this callback call (-1: none)
  int abortAtGetNext;  // abort at the start of this GetNext call (-1: none)
  Calls expected;
  int getNextCalls;
};

// The abort flag is looked at before a fetch, not after the end has been found. With 3 entries, an
// abort inside fetch 3 (the fourth, which finds nothing) or inside the final delivery therefore
// still ends in "complete". With 5 entries the same fetch returns E4, the next check stops the
// search, and E1 to E4 are discarded without a delivery.
const AbortCase kAborts[] = {
    {"FromABatchCallbackStopsBeforeTheNextFetch", 6, 2, 0, -1, {"hits(E1,E2)", "stopped"}, 2},
    {"FromTheFinalDeliveryIsNotSeen", 3, 10, 0, -1, {"hits(E1,E2,E3)", "complete"}, 4},
    {"DuringTheLastGetNextIsNotSeen", 3, 10, -1, 3, {"hits(E1,E2,E3)", "complete"}, 4},
    {"WithHitsPendingDropsThem", 5, 10, -1, 3, {"stopped"}, 4},
    {"DuringTheFirstGetNext", 5, 2, -1, 0, {"stopped"}, 1},
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class AbortTest : public AsyncTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, SequenceFollowsWhereTheAbortLands) {
  const AbortCase& c = GetParam();
  Recorder recorder;
  // The fetch hook has to be in the script before Open returns the session, so it reads the
  // session through this variable. It is filled in before AsyncSearch starts the worker.
  std::atomic<SearchSession*> target{nullptr};
  host_double::Script script;
  script.entries = Entries(c.entries);
  if (c.abortAtGetNext >= 0) {
    script.onGetNext = [&target, at = c.abortAtGetNext](int index) {
      if (index == at) AbortAsyncSearch(target.load());
    };
  }
  SearchSession* session = Open(recorder, script);
  target = session;
  if (c.abortAtCall >= 0) {
    recorder.onCall = [&, at = c.abortAtCall](int index, int32_t) {
      if (index == at) AbortAsyncSearch(session);
    };
  }
  host_double::Reset();

  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, c.batchSize), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  EXPECT_EQ(recorder.Calls(), c.expected);
  EXPECT_EQ(CountOf(HostCalls(), "PaletteSearchGetNext"), c.getNextCalls);
  FinishSearch(session);
}

INSTANTIATE_TEST_SUITE_P(Worker, AbortTest, ::testing::ValuesIn(kAborts),
                         [](const auto& info) { return std::string(info.param.name); });

// The request itself must clear an abort left on an idle session. If the flag survived, the
// worker's first check would end the search with "stopped" and no hits.
TEST_F(AsyncTest, AbortBeforeAsyncSearchDoesNotReachTheNewSearch) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  AbortAsyncSearch(session);
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 5), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(recorder.Calls(), (Calls{"hits(E1,E2)", "complete"}));
  FinishSearch(session);
}

TEST_F(AsyncTest, SessionRunsANewSearchAfterAStoppedOne) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(4);
  SearchSession* session = Open(recorder, script);
  recorder.onCall = [session](int index, int32_t) {
    if (index == 0) AbortAsyncSearch(session);
  };
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1), 0);
  ASSERT_TRUE(recorder.WaitForFinals(1));
  EXPECT_EQ(recorder.Calls(), (Calls{"hits(E1)", "stopped"}));
  // The flag stays set after the stop, so the second search below succeeds only because its
  // request resets it.
  EXPECT_TRUE(typs::AbortRequested(session)) << "the worker never clears the flag";

  recorder.Clear();
  // Removed before the next worker starts, so that the old handler cannot abort the second search
  // as well.
  recorder.onCall = nullptr;
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 3), 0);
  ASSERT_TRUE(recorder.WaitForFinals(1));
  // The new search begins again at E1, although the stopped one had already fetched it.
  EXPECT_EQ(recorder.Calls(), (Calls{"hits(E1,E2,E3)", "hits(E4)", "complete"}));
  FinishSearch(session);
}

}  // namespace

namespace {

// The client's out-of-memory results (2): a parse that cannot make the query is reported; a hit
// that cannot be made whole or held is skipped like one never made; a batch that cannot be
// rendered goes out with the next delivery; a final batch that cannot be rendered stops the
// search. Nothing is lost while the search reports success, and nothing leaks.
struct ClientFailureCase {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to. The test calls it just
  // before the request, once the session is open.
  void (*fail)();
  int entries;
  uint32_t batchSize;
  int32_t result;
  Calls expected;
};

// Positions count from 0. Losing hit 1 (E2) does not fill a place in the batch, so E1 waits for
// E3. When the first rendering fails, E1 and E2 stay in the list and the next attempt comes after
// two more hits, giving E1 to E4 in one delivery. With 3 entries the second rendering is the final
// one, so its failure leaves E3 undelivered and the search ends in "stopped" instead of
// "complete".
const ClientFailureCase kClientFailures[] = {
    {"ParseWithoutMemoryIsReported", [] { client_double::FailParseOutOfMemory(); }, 3, 2,
     kSearchOutOfMemory, {}},
    {"HitThatCannotBeCompletedIsSkipped", [] { client_double::FailSettersOfHitAt(1); }, 4, 2, 0,
     {"hits(E1,E3)", "hits(E4)", "complete"}},
    {"HitTheListCannotHoldIsSkipped", [] { client_double::FailAddAt(1); }, 4, 2, 0,
     {"hits(E1,E3)", "hits(E4)", "complete"}},
    {"BatchThatCannotBeRenderedGoesWithTheNext", [] { client_double::FailConvertAt(0); }, 5, 2, 0,
     {"hits(E1,E2,E3,E4)", "hits(E5)", "complete"}},
    {"FinalBatchThatCannotBeRenderedStops", [] { client_double::FailConvertAt(1); }, 3, 2, 0,
     {"hits(E1,E2)", "stopped"}},
};

void PrintTo(const ClientFailureCase& c, std::ostream* os) { *os << c.name; }

class ClientFailureTest : public AsyncTest,
                          public ::testing::WithParamInterface<ClientFailureCase> {};

TEST_P(ClientFailureTest, NothingIsLostWhileTheSearchReportsSuccess) {
  const ClientFailureCase& c = GetParam();
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(c.entries);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  c.fail();
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, c.batchSize),
            c.result);
  // A failed request brings no callback, so waiting for a final one would only time out. The other
  // branch checks that the failure came before the host received a query.
  if (c.result == 0) {
    ASSERT_TRUE(recorder.WaitForFinals());
  } else {
    EXPECT_EQ(typs::WorkerRegistry().RunningWorkers(), 0u) << "no worker for a failed request";
    EXPECT_EQ(CountOf(HostCalls(), "PaletteSearchSetQuery"), 0);
  }
  EXPECT_EQ(recorder.Calls(), c.expected);
  ASSERT_TRUE(async_test::WaitUntil([] { return host_double::LiveInfos() == 0; }));
  EXPECT_EQ(FinishSearch(session), 0);
}

INSTANTIATE_TEST_SUITE_P(Worker, ClientFailureTest, ::testing::ValuesIn(kClientFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
