// Runs a shell command and prints its wall time in microseconds and the peak resident memory,
// in KiB, of the largest process it ran; standard output goes to /dev/null.
//
// Usage: run_timed COMMAND   (run by /bin/sh -c)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: run_timed COMMAND\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char shell[] = "/bin/sh";
  char dashC[] = "-c";
  char* args[] = {shell, dashC, argv[1], nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, shell, &actions, nullptr, args, environ) != 0) {
    std::perror("run_timed");
    return 1;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("run_timed");
    return 1;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%lld %ld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()),
              usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
