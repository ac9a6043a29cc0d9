// The library end to end over the fast host, each measure against its baseline in the same run:
// SyncSearch over 1,000,000 entries against the same hits written by hand and against a pugixml
// document of them; SyncSearch over 100 entries against the same hand-written loop; and the time
// from AsyncSearch to the first batch of 100 hits against a thread start, the same 100 hits
// written by hand and a condition-variable hand-off.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <thread>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"
#include "library_bench_support.h"

namespace {

using library_bench::FastHost;
using library_bench::HandOutput;
using library_bench::kQuery;
using library_bench::LoadFastHost;

constexpr uint32_t kSyncEntries = 1000000;
constexpr uint32_t kFirstBatch = 100;

// The library's and the hand loop's XML must be the same bytes, or the ratio compares unequal work.
bool SameAsHand(uint32_t entries) {
  FastHostConfig config{entries};
  // The session gets the address of config, so config is declared first and outlives FinishSearch.
  SearchSession* session = InitSearch(&config);
  char* xml = nullptr;
  SyncSearch(session, kQuery, &xml, 0);
  FinishSearch(session);
  HandOutput hand;
  library_bench::HandSearch(entries, hand);
  // A null result counts as a mismatch, and the test for it comes first because strcmp may not be
  // given null. The comparison has to precede the release of the text.
  const bool same = xml != nullptr && std::strcmp(xml, hand.text()) == 0;
  KRSearch_Release(xml);
  return same;
}

// SyncSearch over `entries` entries, each search's text released, against the hand-written
// loop over the same entries.
void TimeSyncSearch(benchmark::State& state, uint32_t entries) {
  LoadFastHost();
  FastHostConfig config{entries};
  // The session is opened once, outside the timed loop, so the figures cover repeated searches on
  // one session and not its creation or end.
  SearchSession* session = InitSearch(&config);
  for (auto _ : state) {
    char* xml = nullptr;
    SyncSearch(session, kQuery, &xml, 0);
    benchmark::DoNotOptimize(xml);
    KRSearch_Release(xml);
  }
  FinishSearch(session);
  // The cast comes before the multiplication, so the product is computed in 64 bits: 5,000
  // iterations of 1,000,000 entries make 5,000,000,000 items, more than 32 bits hold.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entries);
}

void TimeHandLoop(benchmark::State& state, uint32_t entries) {
  for (auto _ : state) {
    // A new output for each iteration puts its allocation, growth and release inside the timing,
    // just as each library search yields a text that has to be released.
    HandOutput out;
    library_bench::HandSearch(entries, out);
    benchmark::DoNotOptimize(out.text());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * entries);
}

void BM_SyncSearch(benchmark::State& state) {
  // The host must be loaded before SameAsHand, which opens a library session before its own
  // hand-written search would load it.
  LoadFastHost();
  // The check runs once, before any timing, and on 3000 entries instead of the full 1,000,000 to
  // keep it cheap. After SkipWithError the function must return without entering the timed loop.
  if (!SameAsHand(3000)) {
    state.SkipWithError("the hand-written loop differs from the library's output");
    return;
  }
  TimeSyncSearch(state, kSyncEntries);
}
BENCHMARK(BM_SyncSearch)->Unit(benchmark::kMillisecond);

void BM_SyncSearchHandLoop(benchmark::State& state) { TimeHandLoop(state, kSyncEntries); }
BENCHMARK(BM_SyncSearchHandLoop)->Unit(benchmark::kMillisecond);

// The work of one first batch without the thread: 100 hits, warm, on the caller's thread,
// against the hand-written loop over the same 100 entries.
void BM_SyncSearch100(benchmark::State& state) { TimeSyncSearch(state, kFirstBatch); }
BENCHMARK(BM_SyncSearch100)->Unit(benchmark::kMicrosecond);

void BM_SyncSearch100HandLoop(benchmark::State& state) { TimeHandLoop(state, kFirstBatch); }
BENCHMARK(BM_SyncSearch100HandLoop)->Unit(benchmark::kMicrosecond);

// Appends zero-terminated UTF-16 as UTF-8, one unit at a time. U+00E9 takes the two-byte branch
// and gives C3 A9; U+2192 takes the three-byte branch and gives E2 86 92.
void AppendUtf8(std::string& out, const char16_t* text) {
  for (; *text != 0; ++text) {
    const char16_t c = *text;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {  // the fast host's entries have no surrogates
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

struct StringWriter final : pugi::xml_writer {
  std::string text;
  // pugixml may deliver one document in several chunks, so each call appends and none replaces
  // what came before.
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

void BM_SyncSearchPugixmlDom(benchmark::State& state) {
  const FastHost& host = LoadFastHost();
  std::string value;
  for (auto _ : state) {
    FastHostConfig config{kSyncEntries};
    void* search = host.searchNew(&config, 2);
    host.setQuery(search, u"add", 2, 0, 0, 0);
    PaletteInfo* info = nullptr;
    host.infoNew(&info);
    // The document lives inside the iteration, so building the tree, saving it and tearing it down
    // are all timed.
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node hits = document.append_child("hits");
    int32_t more = 0;
    // Stops on a non-zero result as well as on exhaustion. Each call refills the same record, so
    // its strings must be used up before the next one.
    while (host.getNext(search, info, 0, &more) == 0 && more != 0) {
      pugi::xml_node hit = hits.append_child("hit");
      // to_chars writes no terminator; limiting it to 31 characters keeps the last byte free for
      // the zero.
      char score[32];
      *std::to_chars(score, score + 31, info->relevance).ptr = 0;
      hit.append_attribute("score") = score;
      // The same five attributes in the same order as HandHit writes them, with the domain fixed
      // and not read from the record.
      const std::pair<const char*, const char16_t*> attributes[] = {
          {"Domain", u"Palette"},
          {"Location", info->location},
          {"Category", info->category},
          {"Title", info->title},
          {"IsDuplicateName", info->isDuplicateName}};
      for (const auto& [name, text] : attributes) {
        pugi::xml_node attribute = hit.append_child("attribute");
        attribute.append_attribute("name") = name;
        // One string serves all values to save allocations; reuse is possible because pugixml
        // copies the text assigned to an attribute.
        value.clear();
        AppendUtf8(value, text);
        attribute.append_attribute("value") = value.c_str();
      }
    }
    host.infoDelete(info);
    host.close(search);
    StringWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSyncEntries);
}
BENCHMARK(BM_SyncSearchPugixmlDom)->Unit(benchmark::kMillisecond);

// One search's progress as its callbacks report it.
struct FirstBatchWait {
  // Guards the fields below, which the callback writes while the benchmark's thread waits on them.
  std::mutex lock;
  std::condition_variable changed;
  std::chrono::steady_clock::time_point firstBatchAt;
  bool firstBatch = false;
  bool ended = false;
};

// The callback's context is the one given to InitSearch, here the config, so this pointer is what
// leads it to the wait of the current iteration.
FirstBatchWait* gWait = nullptr;

void OnAsyncCallback(void* /*hostContext*/, int32_t code, const char* xml) {
  FirstBatchWait& wait = *gWait;
  // Read before the lock is taken, so that time spent waiting for the mutex is not charged to the
  // batch.
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> guard(wait.lock);
  if (code == kSearchHitsAvailable && xml != nullptr && !wait.firstBatch) {
    wait.firstBatch = true;
    wait.firstBatchAt = now;
  }
  if (code == kSearchComplete || code == kSearchStopped) wait.ended = true;
  // Notified with the lock still held: the waiter destroys the wait soon after it sees ended, and
  // a later notify could touch a dead condition variable.
  wait.changed.notify_all();
}

void BM_AsyncFirstBatch(benchmark::State& state) {
  LoadFastHost();
  FastHostConfig config{kFirstBatch};
  SearchSession* session = InitSearch(&config);
  for (auto _ : state) {
    FirstBatchWait wait;
    // Must be set before AsyncSearch, since callbacks may arrive before that call returns.
    gWait = &wait;
    const auto start = std::chrono::steady_clock::now();
    AsyncSearch(session, kQuery, OnAsyncCallback, 0, kFirstBatch);
    std::unique_lock<std::mutex> guard(wait.lock);
    // Waits for the end and not just the first batch, so no callback can reach this wait after it
    // leaves scope and the next search starts on an idle session.
    wait.changed.wait(guard, [&] { return wait.ended; });
    state.SetIterationTime(std::chrono::duration<double>(wait.firstBatchAt - start).count());
  }
  FinishSearch(session);
}
// Manual time reports only what SetIterationTime was given, which leaves out the wait from the
// first batch to the end.
BENCHMARK(BM_AsyncFirstBatch)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AsyncFirstBatchBaseline(benchmark::State& state) {
  const FastHost& host = LoadFastHost();
  for (auto _ : state) {
    FirstBatchWait wait;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
      FastHostConfig config{kFirstBatch};
      void* search = host.searchNew(&config, 2);
      host.setQuery(search, u"add", 2, 0, 0, 0);
      PaletteInfo* info = nullptr;
      host.infoNew(&info);
      HandOutput out;
      library_bench::HandHead(out);
      int32_t more = 0;
      while (host.getNext(search, info, 0, &more) == 0 && more != 0) {
        library_bench::HandHit(out, *info);
      }
      library_bench::HandTail(out);
      {
        std::lock_guard<std::mutex> guard(wait.lock);
        wait.firstBatch = true;
        // Stamped once the text is complete but before the record and the search are released, so
        // cleanup is not counted.
        wait.firstBatchAt = std::chrono::steady_clock::now();
      }
      wait.changed.notify_all();
      host.infoDelete(info);
      host.close(search);
    });
    {
      std::unique_lock<std::mutex> guard(wait.lock);
      wait.changed.wait(guard, [&] { return wait.firstBatch; });
    }
    // The worker still uses wait after setting firstBatch, for the notify, so it must be joined
    // before wait goes out of scope.
    worker.join();
    state.SetIterationTime(std::chrono::duration<double>(wait.firstBatchAt - start).count());
  }
}
BENCHMARK(BM_AsyncFirstBatchBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
