// The out-of-memory sweep. For each scenario it runs the scenario in a process of its own with
// the 1st, 2nd, 3rd ... allocation after the scenario's start failed, several processes at a
// time, until a run makes fewer allocations than the one to fail, and sorts every run into OK,
// crash, hang, wrong or leak. The test passes when every run is OK or ends at a site listed
// below as out of the library's reach.
//
//   oom_sweep [--jobs N] [--show N] [scenario...]    the sweep (every scenario by default)
//   oom_sweep --run SCENARIO K                       one run by hand (output on the terminal)
//   oom_sweep --reference FILE                       writes the expected hits
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "allocation_hook.h"
#include "scenario.h"

extern char** environ;

namespace {

using oom::Scenario;

// Allocation failures that nothing in the library can prevent: a run that crashes or leaks with
// the failed allocation under these frames (consecutive frames of its stack, innermost first,
// each a substring of a frame's line) is reported apart and does not fail the test.
struct OutOfReach {
  const char* kind;  // "crash" or "leak"
  std::vector<const char*> frames;
  const char* reason;
};
const OutOfReach kOutOfReach[] = {
    {"crash",
     {"(_ZN7QThreadC2EP7QObject)"},
     "Qt 6.4: QThread's constructor is not exception-safe; when an allocation in its private "
     "part fails, Qt's unwinding dereferences a null thread data (QObjectPrivate::"
     "~QObjectPrivate) before the library's handler is reached"},
    {"crash",
     {"(__tls_get_addr)", "libQt6Core"},
     "glibc: the thread-local block of a dlopen'ed QtCore is allocated on a new thread's first "
     "use, inside Qt's thread start, and glibc ends the process when it cannot"},
    {"leak",
     {"(_ZN7QObject12moveToThreadEP7QThread)"},
     "Qt 6.4: QObject::moveToThread (under QThread::setEventDispatcher) keeps a 24-byte block "
     "when an allocation after it fails; the library deletes the dispatcher and the thread"},
};

std::vector<std::string> FailureFrames(const std::string& log) {
  std::vector<std::string> frames;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("oom-site ", 0) == 0) frames.push_back(line);
  }
  return frames;
}

const char* OutOfReachReason(const char* kind, const std::string& log) {
  const std::vector<std::string> frames = FailureFrames(log);
  for (const OutOfReach& entry : kOutOfReach) {
    if (std::strcmp(entry.kind, kind) != 0) continue;
    for (size_t at = 0; at + entry.frames.size() <= frames.size(); ++at) {
      bool match = true;
      for (size_t i = 0; i < entry.frames.size() && match; ++i) {
        match = frames[at + i].find(entry.frames[i]) != std::string::npos;
      }
      if (match) return entry.reason;
    }
  }
  return nullptr;
}

// ---- One run ---------------------------------------------------------------------------------

size_t gLiveSizes[64];

int ThreadsInProcess() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// At process exit, after the libraries were finalised: whatever the scenario allocated and is
// still alive is a leak.
void CheckLeaks() {
  // A thread that the registry waited for may still be on its way out of the C library, which
  // frees its thread-specific data last: the check waits until this is the only thread.
  for (int i = 0; i < 5000 && ThreadsInProcess() > 1; ++i) usleep(1000);
  const size_t live = oom_hook::Live(gLiveSizes, 64);
  if (live == 0) return;
  char line[1024];
  int length = std::snprintf(line, sizeof line, "leak: %zu allocations alive at exit, sizes", live);
  for (size_t i = 0; i < std::min<size_t>(live, 64) && length < 1000; ++i) {
    length += std::snprintf(line + length, sizeof line - length, " %zu", gLiveSizes[i]);
  }
  line[length++] = '\n';
  if (write(1, line, static_cast<size_t>(length)) < 0) _exit(oom::kRunLeak);
  _exit(oom::kRunLeak);
}

// The body of one run's process: the scenario, then a normal exit, with every static
// destructor, at whose end the hook checks for leaks.
[[noreturn]] void RunOne(Scenario scenario, uint64_t failAt) {
  oom_hook::SetExitCheck(CheckLeaks);
  std::exit(oom::RunScenario(scenario, failAt));
}

// ---- The sweep -------------------------------------------------------------------------------

enum class Kind { kOk, kCrash, kHang, kWrong, kLeak, kOutOfReach };
constexpr const char* kKindNames[] = {"OK", "crash", "hang", "wrong", "leak", "out of reach"};

struct Child {
  pid_t pid;
  uint64_t k;
  std::string log;
  std::chrono::steady_clock::time_point started;
  bool killed = false;
};

struct Outcome {
  uint64_t k;
  Kind kind;
  std::string log;
  std::string detail;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A process for one run, forked from the prepared sweep: the libraries are loaded but have run
// nothing yet, and no thread but this one exists.
pid_t Fork(Scenario scenario, uint64_t failAt, const std::string& log) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(oom::kRunSetupFailed);
  close(fd);
  RunOne(scenario, failAt);
}

// What the end of a run says.
Kind Classify(int status, bool killed, std::string* detail) {
  if (killed) {
    *detail = "killed after the time limit";
    return Kind::kHang;
  }
  if (WIFSIGNALED(status)) {
    *detail = std::string("signal ") + strsignal(WTERMSIG(status));
    return Kind::kCrash;
  }
  const int code = WEXITSTATUS(status);
  switch (code) {
    case oom::kRunOk:
    case oom::kRunNoFailure:
      return Kind::kOk;
    case oom::kRunWrong:
      return Kind::kWrong;
    case oom::kRunLeak:
      return Kind::kLeak;
    case oom::kRunHang:
      return Kind::kHang;
    default:
      *detail = "exit code " + std::to_string(code);
      return Kind::kCrash;
  }
}

// The expected hits come from a process of their own, so that the runs start from libraries
// that have run nothing yet.
bool MakeReference(const std::string& path) {
  const std::string log = path + ".log";
  const pid_t pid = Spawn({"oom_sweep", "--reference", path}, log);
  int status = 0;
  const bool made =
      pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!made) std::fprintf(stderr, "the reference run failed:\n%s", ReadFile(log).c_str());
  std::remove(log.c_str());
  return made;
}

struct ScenarioResult {
  Scenario scenario;
  uint64_t sites = 0;
  std::vector<Outcome> outcomes;
};

// Runs k = 1, 2, ... with up to `jobs` at a time, until a run meets no failure and every
// smaller k has ended.
bool Sweep(Scenario scenario, const std::string& directory, unsigned jobs, ScenarioResult* result) {
  const std::string name = oom::ScenarioName(scenario);
  constexpr auto kTimeLimit = std::chrono::seconds(60);
  // First the scenario without a failure: it must be clean, and it tells how far to go.
  uint64_t cap = 0;
  {
    const std::string log = directory + "/" + name + "-0.log";
    const pid_t pid = Fork(scenario, 0, log);
    int status = 0;
    const std::string text = pid > 0 && waitpid(pid, &status, 0) == pid ? ReadFile(log) : "";
    std::remove(log.c_str());
    const size_t at = text.find("allocations counted: ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != oom::kRunNoFailure ||
        at == std::string::npos) {
      std::fprintf(stderr, "%s without a failure is not clean:\n%s", name.c_str(), text.c_str());
      return false;
    }
    // The count varies a little with the threads' timing; well past it, no run can fail.
    cap = 2 * std::strtoull(text.c_str() + at + 21, nullptr, 10) + 1000;
  }
  std::vector<Child> running;
  uint64_t next = 1;
  uint64_t end = UINT64_MAX;  // the smallest k that met no failure
  while (next < end || !running.empty()) {
    if (next > cap && end == UINT64_MAX && running.empty()) {
      std::fprintf(stderr, "%s: runs past %llu allocations still fail\n", name.c_str(),
                   static_cast<unsigned long long>(cap));
      return false;
    }
    while (next < end && next <= cap && running.size() < jobs) {
      Child child{-1, next, directory + "/" + name + "-" + std::to_string(next) + ".log",
                  std::chrono::steady_clock::now()};
      child.pid = Fork(scenario, next, child.log);
      if (child.pid < 0) {
        std::fprintf(stderr, "cannot start a run\n");
        return false;
      }
      running.push_back(child);
      ++next;
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done <= 0) {
      const auto now = std::chrono::steady_clock::now();
      for (Child& child : running) {
        if (!child.killed && now - child.started > kTimeLimit) {
          kill(child.pid, SIGKILL);
          child.killed = true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    auto found = std::find_if(running.begin(), running.end(),
                              [done](const Child& child) { return child.pid == done; });
    if (found == running.end()) continue;
    Child child = *found;
    running.erase(found);
    if (!child.killed && WIFEXITED(status) && WEXITSTATUS(status) == oom::kRunNoFailure) {
      end = std::min(end, child.k);
    }
    if (!child.killed && WIFEXITED(status) && WEXITSTATUS(status) == oom::kRunSetupFailed) {
      std::fprintf(stderr, "%s run %llu could not set up:\n%s", name.c_str(),
                   static_cast<unsigned long long>(child.k), ReadFile(child.log).c_str());
      return false;
    }
    Outcome outcome{child.k, Kind::kOk, {}, {}};
    outcome.kind = Classify(status, child.killed, &outcome.detail);
    if (outcome.kind != Kind::kOk) {
      outcome.log = ReadFile(child.log);
      // Only an end the library could not have prevented; a wrong answer or a hang after such a
      // failure is still the library's.
      const char* kind = outcome.kind == Kind::kCrash  ? "crash"
                         : outcome.kind == Kind::kLeak ? "leak"
                                                       : "";
      if (const char* reason = OutOfReachReason(kind, outcome.log)) {
        outcome.kind = Kind::kOutOfReach;
        outcome.detail = reason;
      }
    }
    std::remove(child.log.c_str());
    result->outcomes.push_back(outcome);
  }
  // Runs past the end met no failure either; they are not sites.
  result->outcomes.erase(std::remove_if(result->outcomes.begin(), result->outcomes.end(),
                                        [end](const Outcome& o) { return o.k >= end; }),
                         result->outcomes.end());
  result->sites = end - 1;
  return true;
}

int SweepAll(const std::vector<Scenario>& scenarios, unsigned jobs, size_t show) {
  char pattern[] = "/tmp/oom_sweep.XXXXXX";
  const char* directory = mkdtemp(pattern);
  if (directory == nullptr) return 2;
  const std::string reference = std::string(directory) + "/reference.txt";
  if (!MakeReference(reference)) return 2;
  if (oom::Prepare(reference.c_str()) != oom::kRunOk) return 2;

  std::vector<ScenarioResult> results;
  for (Scenario scenario : scenarios) {
    const auto started = std::chrono::steady_clock::now();
    ScenarioResult result{scenario, 0, {}};
    if (!Sweep(scenario, directory, jobs, &result)) return 2;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %llu sites in %.1f s\n", oom::ScenarioName(scenario),
                static_cast<unsigned long long>(result.sites), seconds);
    std::fflush(stdout);
    results.push_back(std::move(result));
  }
  std::remove(reference.c_str());
  rmdir(directory);

  std::printf("\n| scenario | sites | OK | crash | hang | wrong | leak | out of reach |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  bool failed = false;
  for (const ScenarioResult& result : results) {
    size_t counts[6] = {};
    for (const Outcome& outcome : result.outcomes) ++counts[static_cast<int>(outcome.kind)];
    std::printf("| %s | %llu | %zu | %zu | %zu | %zu | %zu | %zu |\n",
                oom::ScenarioName(result.scenario), static_cast<unsigned long long>(result.sites),
                counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    if (counts[1] + counts[2] + counts[3] + counts[4] != 0) failed = true;
  }
  for (const ScenarioResult& result : results) {
    size_t shown = 0;
    for (const Outcome& outcome : result.outcomes) {
      if (outcome.kind == Kind::kOk) continue;
      const bool reach = outcome.kind == Kind::kOutOfReach;
      if (!reach && shown++ >= show) continue;
      std::printf("\n== %s, allocation %llu: %s%s%s\n", oom::ScenarioName(result.scenario),
                  static_cast<unsigned long long>(outcome.k),
                  kKindNames[static_cast<int>(outcome.kind)], outcome.detail.empty() ? "" : ", ",
                  outcome.detail.c_str());
      if (reach) {
        for (const std::string& frame : FailureFrames(outcome.log)) {
          std::printf("%s\n", frame.c_str());
        }
      } else {
        std::printf("%s", outcome.log.c_str());
      }
    }
  }
  std::printf("\n%s\n", failed ? "FAILED: runs that are not OK" : "every run is OK");
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--reference") == 0) return oom::WriteReference(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
    Scenario scenario;
    if (!oom::ParseScenario(argv[2], &scenario)) return 2;
    const std::string reference = "/tmp/oom_sweep_reference." + std::to_string(getpid());
    const int prepared =
        MakeReference(reference) ? oom::Prepare(reference.c_str()) : oom::kRunSetupFailed;
    std::remove(reference.c_str());
    if (prepared != oom::kRunOk) return prepared;
    RunOne(scenario, std::strtoull(argv[3], nullptr, 10));
  }

  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  if (const char* fromEnvironment = std::getenv("TYPS_JOBS")) {
    jobs = std::max(1, std::atoi(fromEnvironment));
  }
  size_t show = 5;
  std::vector<Scenario> scenarios;
  for (int i = 1; i < argc; ++i) {
    Scenario scenario;
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
      show = static_cast<size_t>(std::atoi(argv[++i]));
    } else if (oom::ParseScenario(argv[i], &scenario)) {
      scenarios.push_back(scenario);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--jobs N] [--show N] [SCENARIO...]\n"
                   "scenarios: sync sync-typos sync-two-failures async async-abort "
                   "async-abort-on-failure async-two-failures catalog-load\n",
                   argv[0]);
      return 2;
    }
  }
  if (scenarios.empty()) {
    scenarios = {Scenario::kSync,
                 Scenario::kSyncTypos,
                 Scenario::kSyncTwoFailures,
                 Scenario::kAsync,
                 Scenario::kAsyncAbort,
                 Scenario::kAsyncAbortOnFailure,
                 Scenario::kAsyncTwoFailures,
                 Scenario::kCatalogLoad};
  }
  return SweepAll(scenarios, jobs, show);
}
