// Process exit while searches run or start: exit asks every running search to stop and waits
// for its final callback, refuses new searches with a code, survives exit() from inside a
// callback, and never deletes a worker that another thread is still starting.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// A sanitizer's own work at exit (the leak scan, say) takes time of its own.
#if defined(TYPS_TSAN) || defined(TYPS_ASAN)
constexpr milliseconds kPromptly{5000};
#else
constexpr milliseconds kPromptly{1000};
#endif

struct HelperRun {
  Lines lines;
  int status = -1;
  Clock::duration afterExitBegan{};  // from the "exit begins" line to the end of the output
};

HelperRun RunHelper(const std::string& mode) {
  HelperRun run;
  const std::string command = std::string(EXIT_HELPER_PATH) + " " + mode;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string output;
  Clock::time_point exitBegan{};
  char buffer[256];
  // Unbuffered reads: each line is seen as soon as the helper writes it.
  for (ssize_t n; (n = read(fileno(pipe), buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<size_t>(n));
    if (exitBegan == Clock::time_point{} && output.find("exit begins\n") != std::string::npos) {
      exitBegan = Clock::now();
    }
  }
  if (exitBegan != Clock::time_point{}) run.afterExitBegan = Clock::now() - exitBegan;
  run.status = pclose(pipe);
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

void ExpectExitCode(const HelperRun& run, int code) {
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), code);
}

TEST(ProcessExit, AsksTheRunningSearchToStopAndWaitsForItsFinalCallback) {
  const HelperRun run = RunHelper("held");
  EXPECT_EQ(run.lines, (Lines{"main returns", "exit begins", "stopped", "registry gone"}));
  ExpectExitCode(run, 0);
  // The sweeper, started with the search, is woken rather than waited out.
  EXPECT_LT(run.afterExitBegan, kPromptly);
}

TEST(ProcessExit, SearchRequestedDuringExitIsRefusedWithoutHanging) {
  const HelperRun run = RunHelper("restart");
  EXPECT_EQ(run.lines, (Lines{"main returns", "exit begins", "stopped", "restart -307496",
                              "registry gone"}));
  ExpectExitCode(run, 0);
}

TEST(ProcessExit, DoesNotWaitForTheRestOfALongEnumeration) {
  const HelperRun run = RunHelper("long");
  ASSERT_GE(run.lines.size(), 3u);
  EXPECT_EQ(run.lines[0], "main returns");
  EXPECT_EQ(run.lines[1], "exit begins");
  EXPECT_EQ(run.lines[run.lines.size() - 2], "stopped");
  EXPECT_EQ(run.lines.back(), "registry gone");
  ExpectExitCode(run, 0);
  EXPECT_LT(run.afterExitBegan, kPromptly) << "exit waited for the enumeration";
}

TEST(ProcessExit, ExitFromInsideACallbackStopsTheOtherSearchesAndEnds) {
  const HelperRun run = RunHelper("callback");
  EXPECT_EQ(run.lines,
            (Lines{"A: hits(E1)", "A: exit", "exit begins", "B: stopped", "registry gone"}));
  ExpectExitCode(run, 3);
}

TEST(ProcessExit, WorkerBeingStartedDuringExitIsStartedThenStopped) {
  const HelperRun run = RunHelper("starting");
  Lines lines = run.lines;
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "main returns");
  EXPECT_EQ(lines[1], "exit begins");
  EXPECT_EQ(lines[4], "registry gone");
  // The starter's report and the worker's final callback come in either order.
  std::sort(lines.begin() + 2, lines.begin() + 4);
  EXPECT_EQ(lines[2], "late start 0");
  EXPECT_EQ(lines[3], "stopped");
  ExpectExitCode(run, 0);
}

// Searches started back to back on other threads meet exit at every point of their start;
// run a number of times, since each run meets it at one point only.
TEST(ProcessExit, SearchesStartedOnOtherThreadsDuringExitAreRefusedOrStopped) {
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const HelperRun result = RunHelper("hammer");
    EXPECT_EQ(result.lines, (Lines{"main returns", "exit begins", "registry gone"}));
    ExpectExitCode(result, 0);
    if (HasFailure()) break;
  }
}

TEST(ProcessExit, SearchRequestedAfterTheRegistryIsGoneIsRefused) {
  const HelperRun run = RunHelper("after");
  EXPECT_EQ(run.lines, (Lines{"main returns", "exit begins", "after -307496", "registry gone"}));
  ExpectExitCode(run, 0);
}

}  // namespace
