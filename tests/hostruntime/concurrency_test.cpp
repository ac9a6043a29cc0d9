// Searches on several threads at once while another thread keeps replacing the catalog: every
// search sees exactly one catalog from its query to its last entry.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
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

TEST(ConcurrencyTest, SearchesWhileChoicesAreRecordedAndCatalogsReplaced) {
  CatalogFile first(NumberedCatalog("First", 60));
  CatalogFile second(NumberedCatalog("Second", 90));
  const std::string history =
      testing::TempDir() + "tyrt_concurrent_history_" + std::to_string(getpid());
  ASSERT_EQ(TYRT_AttachHistory(history.c_str(), nullptr, 0), 0);
  ASSERT_EQ(TYRT_LoadCatalog(first.path().c_str(), nullptr, 0), 0);
  std::atomic<bool> done{false};
  std::thread loader([&] {
    while (!done.load()) {
      EXPECT_EQ(TYRT_LoadCatalog(first.path().c_str(), nullptr, 0), 0);
      EXPECT_EQ(TYRT_LoadCatalog(second.path().c_str(), nullptr, 0), 0);
    }
  });
  std::thread recorder([&] {
    for (int i = 0; !done.load(); ++i) {
      const std::u16string title = Utf16("Entry " + std::to_string(i % 60));
      EXPECT_EQ(TYRT_RecordChoice(1, title.c_str(), u"First/Folder", u"ent", nullptr, 0), 0);
      if (i % 16 == 15) {
        TYRT_DetachHistory();
        EXPECT_EQ(TYRT_AttachHistory(history.c_str(), nullptr, 0), 0);
      }
    }
  });
  std::vector<std::thread> searchers;
  for (int s = 0; s < 4; ++s) {
    searchers.emplace_back([&, s] {
      for (int round = 0; round < 60; ++round) {
        const Result result = SearchAcrossThreads(round % 2 == 0 ? u"ent" : u"");
        // Whatever the history holds, every entry of one catalog comes once.
        EXPECT_TRUE(result.size() == 66 || result.size() == 99) << s << ": " << result.size();
      }
    });
  }
  for (std::thread& searcher : searchers) searcher.join();
  done.store(true);
  loader.join();
  recorder.join();
  TYRT_DetachHistory();
  TYRT_UseDefaultCatalog();
  std::remove(history.c_str());
  std::remove((history + ".lock").c_str());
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

// Loads `content` through a pipe, which is read by one thread, in one part, from start to end:
// the catalog to compare with. Returns the error as LoadCatalogText does.
std::string LoadThroughPipe(const std::string& content) {
  const std::string path = testing::TempDir() + "tyrt_pipe_" + std::to_string(::getpid());
  std::remove(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) {
    ADD_FAILURE() << "no pipe at " << path;
    return "no pipe";
  }
  std::thread writer([&] {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fwrite(content.data(), 1, content.size(), out);
      std::fclose(out);
    }
  });
  char error[512] = "unchanged";
  const int32_t result = TYRT_LoadCatalog(path.c_str(), error, sizeof error);
  writer.join();
  std::remove(path.c_str());
  if (result == 0) return {};
  const std::string message = error;
  return message.substr(std::min(path.size() + 1, message.size()));
}

std::vector<std::string> EveryHit(std::u16string text) {
  SearchRequest request;
  request.text = std::move(text);
  std::vector<std::string> hits;
  for (const Hit& hit : Search(request)) {
    hits.push_back(hit.title + "@" + hit.location + (hit.isDuplicateName == "true" ? "*" : ""));
  }
  return hits;
}

// Threads that are done with their share of a file take half of what another has left. The
// first lines here are slow to read (long titles beyond ASCII) and the rest quick, so that the
// threads that read the quick ones are done early and take parts of the slow ones, over and over.
// However the file was shared out, the catalog, and the line an error names, are those of one
// reader that reads the file from start to end.
TEST(ConcurrencyTest, FileSharedOutAsThreadsAreDoneGivesTheCatalogOfOneReader) {
  std::string text;
  int line = 0;
  while (text.size() < (3u << 20)) {
    ++line;
    text += "function | Ëntrÿ " + std::to_string(line) +
            " Ünïcödé Wörds Öf À Slöw Tïtlé Ñamé Straße Çà Ëlsé | Slow/F" +
            std::to_string(line % 3) + " | Slow\n";
  }
  while (text.size() < (6u << 20)) {
    ++line;
    text += "control | Entry " + std::to_string(line) + " | Quick/F" + std::to_string(line % 5) +
            " | Quick\n";
  }
  const int lines = line;
  const std::string repeat = "control | Entry " + std::to_string(lines) + " | Quick/F" +
                             std::to_string(lines % 5) + " | Quick\n";
  const std::string refusedLine = "bogus | x | y | z\n";
  const std::string expectedRefusal =
      std::to_string(lines + 1) + ": unknown kind \"bogus\" (expected control, function or hide)";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(LoadThroughPipe(text), "");
    const int64_t size = TYRT_CatalogSize();
    const std::vector<std::string> slow = EveryHit(u"entry 1");
    const std::vector<std::string> quick = EveryHit(u"entry 9");
    CatalogFile file(text);
    ASSERT_EQ(TYRT_LoadCatalog(file.path().c_str(), nullptr, 0), 0);
    EXPECT_EQ(TYRT_CatalogSize(), size);
    EXPECT_EQ(size, lines);
    EXPECT_EQ(EveryHit(u"entry 1"), slow);
    EXPECT_EQ(EveryHit(u"entry 9"), quick);
    // Errors far into the file, after lines of every thread.
    EXPECT_EQ(LoadCatalogText(text + repeat),
              std::to_string(lines + 1) + ": repeats the entry of line " + std::to_string(lines));
    EXPECT_EQ(LoadCatalogText(text + refusedLine + repeat), expectedRefusal);
  }
  TYRT_UseDefaultCatalog();
}

}  // namespace
}  // namespace tyrt_test
