// Sustained load as a long-running host makes it: many host threads, each on a session of its
// own, running mixed searches through the library over the reference run-time without a pause:
// synchronous ones, asynchronous ones waited for, aborted at once, aborted after their first
// batch, and left running while their session is finished. After each period every thread
// stops between searches, the ended workers are swept, malloc_trim(0) gives back what the
// allocator can, and the idle resident memory and the heap in use are printed: what a host sees
// of the process when nothing searches. Idle memory should come back near its first level.
//
// Usage: sustained_load CATALOG [PERIODS [SECONDS_PER_PERIOD [THREADS]]]
// (defaults 5, 60, 64). One line a period:
//   period N searches S async A rss_MiB R heap_in_use_MiB H arenas_MiB M threads T
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"
#include "tyrt.h"

namespace {

// splitmix64, one per thread.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
};

// Texts as a user types them: short prefixes that match much, longer ones that match little,
// abbreviations, typos, and words of no title.
const char* const kTexts[] = {"a",       "b",          "bu",   "bui",     "build",   "build ar",
                              "bld arr", "arr bld",    "read", "read fi", "rd txt",  "file",
                              "save",    "sav as",     "text", "numeric", "biuld",   "stirng",
                              "conv",    "to str",     "x",    "qqq",     "open",    "close",
                              "wr",      "write to t", "get",  "set va",  "array s", "index"};
const char* const kKinds[] = {"<kind>Control</kind>", "<kind>Function</kind>",
                              "<kind>Control</kind><kind>Function</kind>"};

std::string QueryXml(Random& random) {
  std::string xml = "<query";
  if (random.Below(3) == 0) xml += " optionA=\"true\"";
  if (random.Below(6) == 0) xml += " optionB=\"true\"";
  xml += "><domain name=\"Palette\">";
  if (random.Below(4) == 0) xml += "<attribute name=\"Duplicate\" value=\"true\"/>";
  xml += "</domain>";
  xml += kKinds[random.Below(3)];
  xml += "<terms><term>";
  xml += kTexts[random.Below(sizeof kTexts / sizeof kTexts[0])];
  xml += "</term></terms></query>";
  return xml;
}

// One asynchronous search's reports: the final callback is waited for exactly.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  int batches = 0;
  int finals = 0;
  std::atomic<int>* extraFinals = nullptr;
};

void OnReport(void* context, int32_t code, const char*) {
  auto* reports = static_cast<Reports*>(context);
  std::lock_guard<std::mutex> guard(reports->lock);
  if (code == kSearchHitsAvailable) {
    ++reports->batches;
  } else {
    if (++reports->finals > 1) reports->extraFinals->fetch_add(1);
  }
  reports->changed.notify_all();
}

// The pause between periods: every thread waits at it between two searches.
struct Pause {
  std::mutex lock;
  std::condition_variable changed;
  bool wanted = false;
  bool stop = false;
  int waiting = 0;
  uint64_t generation = 0;
};

struct Totals {
  std::atomic<uint64_t> searches{0};
  std::atomic<uint64_t> async{0};
  std::atomic<int> extraFinals{0};
  std::atomic<int> failures{0};
};

// A search left running while its session is finished reports to a record that must outlive it;
// these records are kept until the process ends, one per such search, and reused once ended.
struct Orphan {
  Reports reports;
};

void HostThread(unsigned index, Pause& pause, Totals& totals) {
  Random random{0x5EED + index * 7919ull};
  std::vector<Orphan*> orphans;
  Reports reports;
  reports.extraFinals = &totals.extraFinals;
  SearchSession* session = InitSearch(&reports);
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(pause.lock);
      if (pause.wanted || pause.stop) {
        if (pause.stop) break;
        ++pause.waiting;
        pause.changed.notify_all();
        const uint64_t generation = pause.generation;
        pause.changed.wait(guard, [&] { return pause.generation != generation || pause.stop; });
        --pause.waiting;
        if (pause.stop) break;
      }
    }
    const std::string xml = QueryXml(random);
    const unsigned kind = random.Below(100);
    totals.searches.fetch_add(1, std::memory_order_relaxed);
    if (kind < 25) {
      char* result = nullptr;
      const uint32_t limit = random.Below(8) == 0 ? 0 : 1 + random.Below(2000);
      if (SyncSearch(session, xml.c_str(), &result, limit) != 0) {
        totals.failures.fetch_add(1);
      }
      KRSearch_Release(result);
      continue;
    }
    totals.async.fetch_add(1, std::memory_order_relaxed);
    if (kind >= 88) {
      // Finished while it runs: the library keeps the session until the worker's end.
      Orphan* orphan = nullptr;
      for (Orphan* o : orphans) {
        std::lock_guard<std::mutex> guard(o->reports.lock);
        if (o->reports.finals == 1) {
          orphan = o;
          break;
        }
      }
      if (orphan == nullptr) {
        orphan = new Orphan;
        orphan->reports.extraFinals = &totals.extraFinals;
        orphans.push_back(orphan);
      }
      {
        std::lock_guard<std::mutex> guard(orphan->reports.lock);
        orphan->reports.batches = 0;
        orphan->reports.finals = 0;
      }
      SearchSession* running = InitSearch(&orphan->reports);
      if (AsyncSearch(running, xml.c_str(), OnReport, 0, 50) != 0) totals.failures.fetch_add(1);
      FinishSearch(running);
      continue;
    }
    {
      std::lock_guard<std::mutex> guard(reports.lock);
      reports.batches = 0;
      reports.finals = 0;
    }
    const uint32_t maxHits = random.Below(3) == 0 ? 0 : 20 + random.Below(5000);
    if (AsyncSearch(session, xml.c_str(), OnReport, maxHits, 10 + random.Below(2000)) != 0) {
      totals.failures.fetch_add(1);
      continue;
    }
    std::unique_lock<std::mutex> guard(reports.lock);
    if (kind < 45) {
      guard.unlock();
      AbortAsyncSearch(session);  // aborted at once
      guard.lock();
    } else if (kind < 60) {
      reports.changed.wait(guard, [&] { return reports.batches > 0 || reports.finals > 0; });
      guard.unlock();
      AbortAsyncSearch(session);  // aborted after its first batch
      guard.lock();
    }
    reports.changed.wait(guard, [&] { return reports.finals > 0; });
  }
  FinishSearch(session);
  // The orphans' searches may still run: wait for each final callback before the records go.
  for (Orphan* orphan : orphans) {
    std::unique_lock<std::mutex> guard(orphan->reports.lock);
    orphan->reports.changed.wait_for(guard, std::chrono::seconds(60),
                                     [&] { return orphan->reports.finals > 0; });
  }
  // Kept: a worker may still be on its way out of the last callback.
  (void)orphans;
}

double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0 && line[std::strlen(field)] == ':') {
      return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
    }
  }
  return -1;
}

int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CATALOG [PERIODS [SECONDS_PER_PERIOD [THREADS]]]\n", argv[0]);
    return 2;
  }
  const int periods = argc > 2 ? std::atoi(argv[2]) : 5;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 60.0;
  const unsigned threadCount = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 64;
  char error[512];
  if (TYRT_LoadCatalog(argv[1], error, sizeof error) != 0) {
    std::fprintf(stderr, "cannot load the catalog: %s\n", error);
    return 1;
  }
  std::printf("catalog %lld entries, %u threads, %d periods of %g s; baseline rss_MiB %.0f\n",
              static_cast<long long>(TYRT_CatalogSize()), threadCount, periods, seconds,
              StatusMiB("VmRSS"));
  std::fflush(stdout);

  Pause pause;
  Totals totals;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < threadCount; ++i) {
    threads.emplace_back(HostThread, i, std::ref(pause), std::ref(totals));
  }
  const int baseThreads = 1 + static_cast<int>(threadCount);
  for (int period = 1; period <= periods; ++period) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    {
      std::unique_lock<std::mutex> guard(pause.lock);
      pause.wanted = true;
      pause.changed.wait(guard, [&] { return pause.waiting == static_cast<int>(threadCount); });
    }
    // Searches left running with their sessions end, and the sweeper deletes their workers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Threads() > baseThreads && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    std::printf(
        "period %d searches %llu async %llu rss_MiB %.1f heap_in_use_MiB %.1f arenas_MiB %.1f "
        "threads %d\n",
        period, static_cast<unsigned long long>(totals.searches.load()),
        static_cast<unsigned long long>(totals.async.load()), StatusMiB("VmRSS"),
        static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0),
        static_cast<double>(info.arena) / (1024.0 * 1024.0), Threads());
    std::fflush(stdout);
    {
      std::lock_guard<std::mutex> guard(pause.lock);
      pause.wanted = false;
      ++pause.generation;
    }
    pause.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> guard(pause.lock);
    pause.stop = true;
  }
  pause.changed.notify_all();
  for (std::thread& thread : threads) thread.join();
  const int failures = totals.failures.load();
  const int extra = totals.extraFinals.load();
  if (failures != 0 || extra != 0) {
    std::printf("ERROR: %d searches refused, %d extra final callbacks\n", failures, extra);
    return 1;
  }
  return 0;
}
