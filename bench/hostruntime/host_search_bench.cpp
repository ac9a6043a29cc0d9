// One search inside a host that loaded the catalog once: the time of SyncSearch for 20 hits,
// and how long AsyncSearch keeps its caller before it returns, median over the queries of each
// query's median.
//
// Usage: host_search_bench CATALOG_FILE ROUNDS QUERY...
// Prints: load_us sync_us async_return_us async_total_us
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "bench_timing.h"
#include "TYPaletteSearch.h"
#include "tyrt.h"

namespace {

using bench_timing::Clock;
using bench_timing::Median;
using bench_timing::Micros;

// Escapes in a single pass over the input, so the ampersand of an added entity is not escaped
// again: a<b&c becomes a&lt;b&amp;c.
std::string QueryXml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return "<query optionA=\"false\" optionB=\"false\"><domain name=\"Palette\"/>"
         "<kind>ControlAndFunction</kind><terms><term>" +
         escaped + "</term></terms></query>";
}

// Lives on the stack for one round; `finished` is read and written only under `mutex`.
struct Completion {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

// Batch reports are ignored; any other code counts as the end of the search. Notifying with the
// lock held keeps the waiter inside its wait, and the record alive, until notify_all has returned.
void OnEvent(void* context, int32_t code, const char* /*xml*/) {
  if (code == kSearchHitsAvailable) return;
  auto* completion = static_cast<Completion*>(context);
  std::lock_guard<std::mutex> lock(completion->mutex);
  completion->finished = true;
  completion->done.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: host_search_bench CATALOG_FILE ROUNDS QUERY...\n");
    return 2;
  }
  // atoi gives 0 for text that is no number; at least one round means each median has a sample.
  const int rounds = std::max(1, std::atoi(argv[2]));
  char error[512];
  const Clock::time_point loadStart = Clock::now();
  if (TYRT_LoadCatalog(argv[1], error, sizeof error) != 0) {
    std::fprintf(stderr, "host_search_bench: %s\n", error);
    return 1;
  }
  const double loadUs = Micros(Clock::now() - loadStart);

  std::vector<double> sync, asyncReturn, asyncTotal;
  for (int q = 3; q < argc; ++q) {
    const std::string xml = QueryXml(argv[q]);
    std::vector<double> s, r, t;
    for (int round = 0; round < rounds; ++round) {
      Completion completion;
      SearchSession* session = InitSearch(&completion);
      char* result = nullptr;
      Clock::time_point start = Clock::now();
      if (SyncSearch(session, xml.c_str(), &result, 20) != 0) {
        std::fprintf(stderr, "host_search_bench: SyncSearch failed\n");
        return 1;
      }
      // The sample is taken before the result is released, so freeing it is not timed.
      s.push_back(Micros(Clock::now() - start));
      KRSearch_Release(result);

      start = Clock::now();
      if (AsyncSearch(session, xml.c_str(), OnEvent, 20, 20) != 0) {
        std::fprintf(stderr, "host_search_bench: AsyncSearch failed\n");
        return 1;
      }
      // `start` is not reset after this, so the total below includes the return time: a return at
      // 40 us and an end at 900 us give 40 and 900.
      r.push_back(Micros(Clock::now() - start));
      {
        // The final callback may come before this wait begins; the flag then lets it pass at once.
        std::unique_lock<std::mutex> lock(completion.mutex);
        completion.done.wait(lock, [&] { return completion.finished; });
      }
      t.push_back(Micros(Clock::now() - start));
      FinishSearch(session);
    }
    // One value per query, so a slow query shifts the result little: query medians of 100, 120 and
    // 900 print as 120.
    sync.push_back(Median(s));
    asyncReturn.push_back(Median(r));
    asyncTotal.push_back(Median(t));
  }
  std::printf("%.0f %.0f %.0f %.0f\n", loadUs, Median(sync), Median(asyncReturn),
              Median(asyncTotal));
  return 0;
}
