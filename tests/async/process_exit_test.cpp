// Process exit while a search runs: exit waits for the search's final callback, and a search
// requested from that callback is refused instead of hanging the exit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct HelperRun {
  std::string output;
  int status = -1;
};

HelperRun RunHelper(const std::string& mode) {
  HelperRun run;
  const std::string command = std::string(EXIT_HELPER_PATH) + " " + mode;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

TEST(ProcessExit, WaitsForTheRunningSearchsFinalCallback) {
  const HelperRun run = RunHelper("complete");
  EXPECT_EQ(run.output,
            "main returns\nexit begins\nhits(E1,E2)\nhits(E3,E4)\nhits(null)\ncomplete\n");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(ProcessExit, SearchRequestedDuringExitIsRefusedWithoutHanging) {
  const HelperRun run = RunHelper("restart");
  // AsyncSearch returns 0 as for a worker that cannot be created; no callback follows.
  EXPECT_EQ(run.output, "main returns\nexit begins\nhits(E1,E2)\nhits(E3,E4)\nhits(null)\n"
                        "complete\nrestart 0\n");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

}  // namespace
