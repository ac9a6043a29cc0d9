// Process exit while a search runs: exit waits for the search's final callback, and a search
// requested from that callback is refused instead of hanging the exit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct HelperRun {
  std::string output;
  int status = -1;
  Clock::duration afterFinalCallback{};  // from the "complete" line to the end of the output
};

HelperRun RunHelper(const std::string& mode) {
  HelperRun run;
  const std::string command = std::string(EXIT_HELPER_PATH) + " " + mode;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  Clock::time_point completed{};
  char buffer[256];
  // Unbuffered reads: each line is seen as soon as the helper writes it.
  for (ssize_t n; (n = read(fileno(pipe), buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<size_t>(n));
    if (completed == Clock::time_point{} && run.output.find("complete\n") != std::string::npos) {
      completed = Clock::now();
    }
  }
  if (completed != Clock::time_point{}) run.afterFinalCallback = Clock::now() - completed;
  run.status = pclose(pipe);
  return run;
}

TEST(ProcessExit, WaitsForTheRunningSearchsFinalCallback) {
  const HelperRun run = RunHelper("complete");
  EXPECT_EQ(run.output,
            "main returns\nexit begins\nhits(E1,E2)\nhits(E3,E4)\nhits(null)\ncomplete\n");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // The sweeper, started with the search well under a second before, is woken rather than
  // waited out: exit ends soon after the last callback. Timed in the plain build only: a
  // sanitizer's own work at exit (the leak scan, say) would blur the figure.
#if !defined(TYPS_TSAN) && !defined(TYPS_ASAN)
  EXPECT_LT(run.afterFinalCallback, std::chrono::milliseconds(600));
#endif
}

TEST(ProcessExit, SearchRequestedDuringExitIsRefusedWithoutHanging) {
  const HelperRun run = RunHelper("restart");
  // AsyncSearch refuses it as a search that cannot start; no callback follows.
  EXPECT_EQ(run.output, "main returns\nexit begins\nhits(E1,E2)\nhits(E3,E4)\nhits(null)\n"
                        "complete\nrestart -307496\n");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

}  // namespace
