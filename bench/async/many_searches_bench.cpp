// Thousands of asynchronous searches running at once through the shared library: the time to
// start them all (from the first AsyncSearch until every worker is inside the host), and the
// threads, memory and descriptors they hold while they run. Every search then ends with exactly
// one final callback, or the run is reported as an error.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TYPaletteSearch.h"
#include "held_host.h"

namespace {

constexpr const char* kQuery =
    R"(<query><domain name="Palette"/><kind>Control</kind><terms><term>a</term></terms></query>)";

int Entries(const char* directory) {
  int count = 0;
  DIR* dir = opendir(directory);
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) count += entry->d_name[0] == '.' ? 0 : 1;
  closedir(dir);
  return count;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmSize").
double StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0 && line[std::strlen(field)] == ':') {
      return std::stod(line.substr(std::strlen(field) + 1));
    }
  }
  return -1;
}

struct Counts {
  std::atomic<int> finals{0};
  std::atomic<int> extra{0};  // any final call beyond the first of a search
};

struct Search {
  Counts* counts;
  std::atomic<int> finals{0};
};

void Callback(void* context, int32_t code, const char*) {
  if (code != kSearchComplete && code != kSearchStopped) return;
  auto* search = static_cast<Search*>(context);
  if (search->finals.fetch_add(1) != 0) search->counts->extra.fetch_add(1);
  search->counts->finals.fetch_add(1);
}

void BM_SearchesRunningAtOnce(benchmark::State& state) {
  const int searches = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Counts counts;
    std::vector<Search> records(static_cast<size_t>(searches));
    std::vector<SearchSession*> sessions;
    for (Search& record : records) {
      record.counts = &counts;
      sessions.push_back(InitSearch(&record));
    }
    HeldHost_Hold(true);
    const int threadsBefore = Entries("/proc/self/task");
    const int descriptorsBefore = Entries("/proc/self/fd");
    const double rssBefore = StatusKiB("VmRSS");
    const double sizeBefore = StatusKiB("VmSize");
    const auto started = std::chrono::steady_clock::now();
    for (SearchSession* session : sessions) {
      if (AsyncSearch(session, kQuery, Callback, 0, 10) != 0) {
        state.SkipWithError("AsyncSearch refused a search");
        break;
      }
    }
    const bool allHeld = HeldHost_WaitUntilHeld(searches, 120000);
    const auto running = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(running - started).count());
    state.counters["threads"] = Entries("/proc/self/task") - threadsBefore;
    state.counters["descriptors"] = Entries("/proc/self/fd") - descriptorsBefore;
    state.counters["rss_MiB"] = (StatusKiB("VmRSS") - rssBefore) / 1024;
    state.counters["address_space_GiB"] = (StatusKiB("VmSize") - sizeBefore) / (1024 * 1024);
    state.counters["start_us_per_search"] =
        std::chrono::duration<double, std::micro>(running - started).count() / searches;
    HeldHost_Hold(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (counts.finals.load() < searches && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (SearchSession* session : sessions) FinishSearch(session);
    if (!allHeld) state.SkipWithError("not every search reached the host");
    if (counts.finals.load() != searches || counts.extra.load() != 0) {
      state.SkipWithError("a search did not end with exactly one final callback");
    }
    // Let the sweeper delete the ended workers before the next size.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
}

}  // namespace

BENCHMARK(BM_SearchesRunningAtOnce)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  void* host = dlopen(HELD_HOST_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (host == nullptr) {
    std::fprintf(stderr, "the held host is not loaded: %s\n", dlerror());
    return 1;
  }
  SetTYRTModule(host);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
