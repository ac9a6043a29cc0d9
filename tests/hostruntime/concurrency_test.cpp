// Searches on several threads at once while another thread keeps replacing the catalog: every
// search sees exactly one catalog from its query to its last entry.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <map>
#include <thread>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

std::string NumberedCatalog(const std::string& name, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "function | Entry " + std::to_string(i) + " | " + name + "/Folder | " + name + "\n";
    if (i % 10 == 0) {
      text += "control | Entry " + std::to_string(i) + " | " + name + "/Panel | " + name + "\n";
    }
  }
  return text;
}

using Result = std::vector<std::string>;  // "title@location" per entry

// Queries on the calling thread, enumerates on another, as the palette-search library does.
Result SearchAcrossThreads(const std::u16string& text) {
  void* search = PaletteSearchNew(nullptr, 2);
  if (PaletteSearchSetQuery(search, text.c_str(), kControlAndFunction, 1, 0, 0) != 0) {
    ADD_FAILURE() << "query refused";
  }
  Result result;
  std::thread enumerator([&] {
    PaletteInfo* info = nullptr;
    PaletteInfoNew(&info);
    int32_t more = 0;
    while (PaletteSearchGetNext(search, info, 0, &more) == 0 && more) {
      result.push_back(Utf8(info->title) + "@" + Utf8(info->location));
    }
    PaletteInfoDelete(info);
  });
  enumerator.join();
  PaletteSearchClose(search);
  return result;
}

TEST(ConcurrencyTest, SearchesWhileTheCatalogIsReplaced) {
  CatalogFile first(NumberedCatalog("First", 60));
  CatalogFile second(NumberedCatalog("Second", 90));
  CatalogFile broken("function | Entry | Broken/Folder\n");
  const std::vector<std::u16string> texts = {u"", u"entry 1", u"ent", u"e5"};

  // What each query gives over each catalog, found one at a time.
  std::map<std::u16string, std::vector<Result>> expected;
  for (const CatalogFile* file : {&first, &second}) {
    ASSERT_EQ(TYRT_LoadCatalog(file->path().c_str(), nullptr, 0), 0);
    for (const auto& text : texts) expected[text].push_back(SearchAcrossThreads(text));
  }
  TYRT_UseDefaultCatalog();
  for (const auto& text : texts) expected[text].push_back(SearchAcrossThreads(text));

  std::atomic<bool> done{false};
  std::atomic<int> loads{0};
  std::thread loader([&] {
    while (!done.load()) {
      EXPECT_EQ(TYRT_LoadCatalog(first.path().c_str(), nullptr, 0), 0);
      EXPECT_NE(TYRT_LoadCatalog(broken.path().c_str(), nullptr, 0), 0);
      EXPECT_EQ(TYRT_LoadCatalog(second.path().c_str(), nullptr, 0), 0);
      TYRT_UseDefaultCatalog();
      loads.fetch_add(1);
    }
  });

  constexpr int kSearchers = 4;
  constexpr int kRounds = 100;
  std::vector<std::thread> searchers;
  for (int s = 0; s < kSearchers; ++s) {
    searchers.emplace_back([&, s] {
      for (int round = 0; round < kRounds; ++round) {
        const std::u16string& text = texts[(s + round) % texts.size()];
        const Result result = SearchAcrossThreads(text);
        const std::vector<Result>& candidates = expected.at(text);
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), result), candidates.end())
            << "a search mixed catalogs (" << result.size() << " entries)";
      }
    });
  }
  for (std::thread& searcher : searchers) searcher.join();
  done.store(true);
  loader.join();
  EXPECT_GT(loads.load(), 0);
}

TEST(ConcurrencyTest, LargeCatalogsAreReadAndRankedOnSeveralThreads) {
  // Large enough to be read in parts and ranked in parts, each on a thread of its own; two
  // searches at once, each enumerated on another thread than the one that queried.
  std::string text;
  for (int i = 0; i < 70000; ++i) {
    text += "function | Entry " + std::to_string(i) + " | Big/Folder | Big | key" +
            std::to_string(i % 7) + "\n";
  }
  text += "function | Entry 7 | Big/Other | Big\n";
  CatalogFile big(text);
  ASSERT_EQ(TYRT_LoadCatalog(big.path().c_str(), nullptr, 0), 0);
  Result first;
  Result second;
  std::thread a([&] { first = SearchAcrossThreads(u"entry 7"); });
  std::thread b([&] { second = SearchAcrossThreads(u"ntry 69999"); });
  a.join();
  b.join();
  TYRT_UseDefaultCatalog();
  // Without duplicates: "Entry 7" once, then the titles it is a prefix of, shortest first.
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], "Entry 7@Big/Folder");
  EXPECT_EQ(first[1], "Entry 70@Big/Folder");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0], "Entry 69999@Big/Folder");
}

// A file of several megabytes is read in parts, each thread held to a CPU of its own while it
// reads; the calling thread gets back exactly the CPUs it had, however many those were.
TEST(ConcurrencyTest, ReadingInPartsGivesTheCallerItsCpusBack) {
  cpu_set_t original;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof original, &original), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &original)) cpus.push_back(cpu);
  }
  CatalogFile big(NumberedCatalog("Big", 60000));  // 2.7 MB: two parts
  for (const size_t allowed : {size_t{1}, size_t{2}, size_t{3}, cpus.size()}) {
    if (allowed > cpus.size()) continue;
    SCOPED_TRACE(std::to_string(allowed) + " CPUs");
    cpu_set_t caller;
    CPU_ZERO(&caller);
    for (size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &caller);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof caller, &caller), 0);
    ASSERT_EQ(TYRT_LoadCatalog(big.path().c_str(), nullptr, 0), 0);
    EXPECT_EQ(TYRT_CatalogSize(), 66000);
    cpu_set_t after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &caller));
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof original, &original), 0);
  TYRT_UseDefaultCatalog();
}

}  // namespace
}  // namespace tyrt_test
