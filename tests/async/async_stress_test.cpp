// Many sessions running many searches at once, with aborts from the caller, from callbacks and
// from inside the host: every search ends in exactly one final callback after a valid
// sequence, and nothing is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "async_test_support.h"

namespace {

using async_test::AsyncTest;
using async_test::Entries;
using async_test::Recorder;
using Clock = std::chrono::steady_clock;

// Must stay a multiple of kDrivers: 64 / 8 gives each driver eight sessions of its own. A
// remainder would leave sessions that no driver searches, and their count of final calls would be
// 0 at the end.
constexpr int kSessions = 64;
constexpr int kDrivers = 8;
// Checked only between rounds, so a round that has begun still runs to its end.
constexpr auto kStartNewRoundsFor = std::chrono::milliseconds(1500);
constexpr int kMaxRounds = 150;

struct Plan {
  int entries;
  uint32_t batchSize;
  uint32_t maxHits;
  bool mayAbort;
};

// "E1,E2" becomes {"E1", "E2"}. A null delivery must be sorted out beforehand, because "null"
// would pass as a title.
std::vector<std::string> SplitTitles(const std::string& xml) {
  std::vector<std::string> titles;
  std::stringstream in(xml);
  for (std::string title; std::getline(in, title, ',');) titles.push_back(title);
  return titles;
}

// Empty when `calls` is a valid sequence for `plan`; otherwise what is wrong.
std::string Check(const Plan& plan, const std::vector<std::string>& calls) {
  if (calls.empty()) return "no call";
  const std::string& last = calls.back();
  if (last != "complete" && last != "stopped") return "no final call: " + last;
  const bool complete = last == "complete";
  if (!plan.mayAbort && !complete) return "stopped without an abort";
  // Deliveries before this index must be full batches. For hits(E1,E2), hits(E3), complete it is 3
  // - 2 = 1, so only the delivery at index 1 may be short. For hits(E1,E2), stopped it is 2 - 1 =
  // 1, which covers the sole delivery. A lone "complete" wraps the subtraction, but the next check
  // returns before the value is used.
  const size_t batches = calls.size() - (complete ? 2 : 1);
  if (complete && (calls.size() < 2 || calls[calls.size() - 2].rfind("hits(", 0) != 0)) {
    return "complete without a final delivery";
  }
  std::vector<std::string> delivered;
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    const std::string& call = calls[i];
    if (call.rfind("hits(", 0) != 0) return "unexpected call " + call;
    if (call == "hits(null)") {
      // In a stopped sequence the loop ends below `batches`, so a null delivery is accepted only
      // in a complete one, right before the final call.
      if (i != batches) return "empty delivery before the end";
      continue;
    }
    // Cuts the five characters of "hits(" and the closing parenthesis, six in all.
    const auto titles = SplitTitles(call.substr(5, call.size() - 6));
    // A batch size of 0 puts all hits in the final delivery, so any earlier one is an error.
    if (i < batches && (plan.batchSize == 0 || titles.size() != plan.batchSize)) {
      return "batch of the wrong size: " + call;
    }
    delivered.insert(delivered.end(), titles.begin(), titles.end());
  }
  // A limit of 0 means no limit: 12 entries give 12 hits, and with a limit of 8 they give 8.
  const size_t all = plan.maxHits == 0 ? static_cast<size_t>(plan.entries)
                                       : std::min<size_t>(plan.entries, plan.maxHits);
  if (delivered.size() > all) return "more hits than entries";
  for (size_t i = 0; i < delivered.size(); ++i) {
    // Titles must run E1, E2, E3 without a gap, which also catches duplicates. A stopped search
    // may end after any such prefix; a complete one must reach `all`.
    if (delivered[i] != "E" + std::to_string(i + 1)) return "hits out of order";
  }
  if (complete && delivered.size() != all) return "complete search lost hits";
  return "";
}

TEST_F(AsyncTest, ManySessionsWithRandomAbortsEndCleanly) {
  // Sized once and never resized, because each session keeps a pointer to its recorder.
  std::vector<Recorder> recorders(kSessions);
  std::vector<SearchSession*> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(Open(recorders[static_cast<size_t>(i)], host_double::Script()));
  }
  const auto stopStarting = Clock::now() + kStartNewRoundsFor;
  // Each driver writes only its own element here and in `failures`, and the main thread reads them
  // after the joins, so no lock is needed.
  std::vector<int> searchesRun(kDrivers, 0);
  std::vector<std::string> failures(kDrivers);

  auto drive = [&](int driver) {
    // The seed depends only on the driver's number, so the choices repeat from run to run while
    // the thread timing does not.
    std::mt19937 random(static_cast<unsigned>(driver) * 7919u + 17u);
    auto pick = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Driver 3, for example, owns sessions 24 to 31, so no two drivers touch the same session or
    // recorder.
    const int first = driver * (kSessions / kDrivers);
    const int count = kSessions / kDrivers;
    for (int round = 0; round < kMaxRounds && Clock::now() < stopStarting; ++round) {
      std::vector<Plan> plans;
      std::vector<bool> abortFromCaller;
      for (int k = 0; k < count; ++k) {
        SearchSession* session = sessions[static_cast<size_t>(first + k)];
        Recorder& recorder = recorders[static_cast<size_t>(first + k)];
        const int mode = pick(0, 3);  // 0 none, 1 caller, 2 callback, 3 host
        // The product is 0, no limit, in about half the plans and 1 to 8 in the others.
        Plan plan{pick(0, 12), static_cast<uint32_t>(pick(0, 4)),
                  static_cast<uint32_t>(pick(0, 1) * pick(1, 8)), mode != 0};
        host_double::Script script;
        script.entries = Entries(plan.entries);
        if (mode == 3) {
          // `at` is drawn while the lambda is built, on the driver's thread; the worker that runs
          // it never touches the generator.
          script.onGetNext = [session, at = pick(0, plan.entries)](int index) {
            if (index == at) AbortAsyncSearch(session);
          };
        }
        host_double::SetScript(HostSearchOf(session), script);
        recorder.Clear();
        // onCall is not covered by the recorder's lock. A worker reads it before counting its
        // final call, and the previous round waited for that count, so this write cannot overlap a
        // read.
        recorder.onCall = nullptr;
        if (mode == 2) {
          // The chosen index may lie past the last call, in which case no abort happens. That is
          // why mayAbort permits "stopped" without requiring it.
          recorder.onCall = [session, at = pick(0, 3)](int index, int32_t) {
            if (index == at) AbortAsyncSearch(session);
          };
        }
        plans.push_back(plan);
        abortFromCaller.push_back(mode == 1);
        if (AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, plan.maxHits,
                        plan.batchSize) != 0) {
          failures[static_cast<size_t>(driver)] = "AsyncSearch failed";
          return;
        }
      }
      for (int k = 0; k < count; ++k) {
        if (!abortFromCaller[static_cast<size_t>(k)]) continue;
        if (pick(0, 1) == 1) std::this_thread::yield();
        // May land before, during or after the search. A late abort leaves the flag set, and the
        // session's next AsyncSearch has to clear it, or a plan without aborts would end as
        // stopped.
        AbortAsyncSearch(sessions[static_cast<size_t>(first + k)]);
      }
      for (int k = 0; k < count; ++k) {
        Recorder& recorder = recorders[static_cast<size_t>(first + k)];
        if (!recorder.WaitForFinals(1)) {
          failures[static_cast<size_t>(driver)] = "a search never ended";
          return;
        }
        // A second final call would show up while the others are checked.
        const std::string problem = Check(plans[static_cast<size_t>(k)], recorder.Calls());
        if (!problem.empty()) {
          failures[static_cast<size_t>(driver)] = problem;
          return;
        }
        ++searchesRun[static_cast<size_t>(driver)];
      }
    }
  };

  std::vector<std::thread> drivers;
  for (int d = 0; d < kDrivers; ++d) drivers.emplace_back(drive, d);
  for (std::thread& t : drivers) t.join();
  int total = 0;
  for (int d = 0; d < kDrivers; ++d) {
    EXPECT_EQ(failures[static_cast<size_t>(d)], "") << "driver " << d;
    total += searchesRun[static_cast<size_t>(d)];
  }
  // One full round of all eight drivers already gives 8 * 8 = 64 searches.
  EXPECT_GE(total, kSessions);
  // A final callback comes before its worker has ended, so having seen all of them is not enough
  // here.
  ASSERT_TRUE(async_test::WaitUntil(
      [] { return typs::WorkerRegistry().RunningWorkers() == 0; }));
  for (int i = 0; i < kSessions; ++i) {
    // Clear zeroes the count before each search, so this covers the last round and catches a
    // second final call that arrived after Check.
    EXPECT_EQ(recorders[static_cast<size_t>(i)].Finals(), 1) << "session " << i;
    FinishSearch(sessions[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(host_double::LiveSearches(), 0);
  RecordProperty("searches", total);
}

}  // namespace
