// The history of choices through the run-time's exports: how it ranks, which files it reads
// and refuses, and what other processes see of its writes, also when a writer is killed.
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

constexpr std::string_view kCatalog =
    "control | Add Button | C/Buttons | Buttons\n"
    "function | Add | F/Numeric | Numeric\n"
    "function | Add Array Elements | F/Array | Array\n"
    "function | Add | F/Favorites | Numeric\n"
    "function | Padding | F/Strings | Strings\n"
    "function | Address Book | F/Misc | Misc\n"
    "function | Adder | F/Misc | Misc\n"
    "control | Knob | C/Numeric | Numeric\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int32_t Record(int32_t kind, std::string_view title, std::string_view location,
               std::string_view query, std::string* message = nullptr) {
  char error[512] = "unchanged";
  const int32_t result = TYRT_RecordChoice(kind, Utf16(title).c_str(), Utf16(location).c_str(),
                                           Utf16(query).c_str(), error, sizeof error);
  if (message != nullptr) *message = error;
  return result;
}

int32_t Attach(const std::string& path, std::string* message = nullptr) {
  char error[512] = "unchanged";
  const int32_t result = TYRT_AttachHistory(path.c_str(), error, sizeof error);
  if (message != nullptr) *message = error;
  return result;
}

std::vector<std::string> Entries(const std::vector<Hit>& hits) {
  std::vector<std::string> entries;
  for (const Hit& hit : hits) entries.push_back(hit.title + " @" + hit.location);
  return entries;
}

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadCatalogText(kCatalog), "");
    path_ = testing::TempDir() + "tyrt_history_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    Clean();
  }
  void TearDown() override {
    TYRT_DetachHistory();
    TYRT_UseDefaultCatalog();
    Clean();
  }
  void Clean() {
    glob_t temporaries{};
    if (glob((path_ + ".tmp-??????").c_str(), 0, nullptr, &temporaries) == 0) {
      for (size_t i = 0; i < temporaries.gl_pathc; ++i) std::remove(temporaries.gl_pathv[i]);
    }
    globfree(&temporaries);
    std::remove(path_.c_str());
    std::remove((path_ + ".lock").c_str());
    rmdir(path_.c_str());
  }
  std::string path_;
};

TEST_F(HistoryTest, TheLastChoiceForTheQueryComesFirstAndRelevanceStaysInOrder) {
  const std::vector<std::string> before = Entries(Search("add"));
  ASSERT_EQ(before.front(), "Add @F/Numeric");
  ASSERT_EQ(Record(kFunction, "Add Array Elements", "F/Array", "Add"), 0);
  const std::vector<Hit> hits = Search("ADD");  // the same query, folded
  EXPECT_EQ(hits.front().title, "Add Array Elements");
  for (size_t i = 1; i < hits.size(); ++i) {
    EXPECT_LE(hits[i].relevance, hits[i - 1].relevance) << i;
    EXPECT_LE(hits[i - 1].relevance, 1.0);
  }
  // The others keep their order.
  std::vector<std::string> rest = Entries(hits);
  rest.erase(rest.begin());
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), "Add Array Elements @F/Array"));
  EXPECT_EQ(rest, expected);
  // Chosen for a prefix of the query: first too.
  EXPECT_EQ(Search("add arr").front().title, "Add Array Elements");
}

TEST_F(HistoryTest, TheLastChoiceComesFirstWhateverItsTextQuality) {
  // "addr" starts a word of "Address Book" and only skips through "Adder", a match ranked after
  // every word match (and, for a query with a word this long, scored only once the word matches
  // are delivered); chosen last for the query, it comes first all the same.
  ASSERT_EQ(Search("addr").front().title, "Address Book");
  ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "addr"), 0);
  const std::vector<std::string> titles = Titles(Search("addr"));
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Adder");
  EXPECT_EQ(titles[1], "Address Book");
}

TEST_F(HistoryTest, NamesakesOnlyTheTypoStageMatchesAreDuplicatesBehindALiftedMatch) {
  // "cahce" reaches "Clear Cache" by a typo only, so its two namesakes wait for the typo stage;
  // "Ocean Thick Pie" is a weak scattered match, lifted a little by a choice that is not the last,
  // so it waits in the first stage's heap when the typo stage adds the namesakes behind it.
  ASSERT_EQ(LoadCatalogText("function | Ocean Thick Pie | F/Scattered | Misc\n"
                            "function | Cache Size | F/Size | Misc\n"
                            "function | Clear Cache | F/One | Misc\n"
                            "function | Clear Cache | F/Two | Misc\n"),
            "");
  ASSERT_EQ(Record(kFunction, "Ocean Thick Pie", "F/Scattered", "cahce"), 0);
  ASSERT_EQ(Record(kFunction, "Cache Size", "F/Size", "cahce"), 0);
  const std::vector<Hit> hits = Search("cahce");
  ASSERT_EQ(Entries(hits),
            (std::vector<std::string>{"Cache Size @F/Size", "Clear Cache @F/One",
                                      "Clear Cache @F/Two", "Ocean Thick Pie @F/Scattered"}));
  EXPECT_EQ(hits[1].isDuplicateName, "true");
  EXPECT_EQ(hits[2].isDuplicateName, "true");
  EXPECT_EQ(hits[3].isDuplicateName, "false");
}

TEST_F(HistoryTest, TheLatestChoiceWinsOverAMoreFrequentOneForTheSameQuery) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "ad"), 0);
  EXPECT_EQ(Search("ad").front().title, "Adder");
  ASSERT_EQ(Record(kFunction, "Address Book", "F/Misc", "ad"), 0);
  const std::vector<std::string> titles = Titles(Search("ad"));
  EXPECT_EQ(titles[0], "Address Book");
  // Frequency still lifts the other above the matches of its tier.
  EXPECT_EQ(titles[1], "Adder");
}

TEST_F(HistoryTest, FrequencyLiftsAmongComparableMatchesButNotAPoorOneAboveBetterOnes) {
  // Padding matches "add" inside a word only; the prefix and exact matches are clearly better.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Record(kFunction, "Padding", "F/Strings", "a"), 0);
  ASSERT_EQ(Record(kFunction, "Padding", "F/Strings", "add"), 0);
  ASSERT_EQ(Record(kControl, "Add Button", "C/Buttons", "add"), 0);
  const std::vector<std::string> titles = Titles(Search("add"));
  EXPECT_EQ(titles.front(), "Add Button");
  EXPECT_EQ(titles.back(), "Padding");
}

TEST_F(HistoryTest, AQueryNeverUsedKeepsItsOrderUnlessAPrefixOfItWasUsed) {
  const std::vector<std::string> knob = Entries(Search("kn"));
  const std::vector<std::string> a = Entries(Search("a"));
  ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "ad"), 0);
  ASSERT_EQ(Record(kFunction, "Padding", "F/Strings", "addr"), 0);
  ASSERT_EQ(Record(kControl, "Knob", "C/Numeric", ""), 0);  // from the empty query's list
  EXPECT_EQ(Entries(Search("kn")), knob);
  EXPECT_EQ(Entries(Search("a")), a);  // "ad" is longer, not a prefix of it
  // "ad" is a prefix of "adde": Adder moves up, nothing else does.
  const std::vector<std::string> adde = Entries(Search("adde"));
  EXPECT_EQ(adde.front(), "Adder @F/Misc");
}

TEST_F(HistoryTest, TheEmptyQueryListsTheLatestChoicesFirstThenTheCatalog) {
  ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "ad"), 0);
  ASSERT_EQ(Record(kControl, "Knob", "C/Numeric", "kn"), 0);
  ASSERT_EQ(Record(kFunction, "Add", "F/Favorites", "add"), 0);
  ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "adder"), 0);
  EXPECT_EQ(Entries(Search("")),
            (std::vector<std::string>{"Adder @F/Misc", "Add @F/Favorites", "Knob @C/Numeric",
                                      "Add Button @C/Buttons", "Add @F/Numeric",
                                      "Add Array Elements @F/Array", "Padding @F/Strings",
                                      "Address Book @F/Misc"}));
  for (const Hit& hit : Search("")) EXPECT_EQ(hit.relevance, 0.0);
  // The kind still filters them.
  EXPECT_EQ(Titles(Search("", kControl)), (std::vector<std::string>{"Knob", "Add Button"}));
  // Without duplicates the namesake chosen stands for its set.
  SearchRequest request;
  request.includeDuplicates = 0;
  const std::vector<Hit> unique = Search(request);
  EXPECT_EQ(Entries(unique)[1], "Add @F/Favorites");
  EXPECT_EQ(unique[1].isDuplicateName, "true");
  const std::vector<std::string> titles = Titles(unique);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Add"), 1) << "namesakes once";
}

TEST_F(HistoryTest, AnEntryGoneFromTheCatalogIsIgnoredAndCountsAgainWhenItIsBack) {
  ASSERT_EQ(Record(kFunction, "Adder", "F/Misc", "add"), 0);
  ASSERT_EQ(LoadCatalogText("function | Add | F/Numeric | Numeric\n"
                            "function | Address Book | F/Misc | Misc\n"),
            "");
  EXPECT_EQ(Titles(Search("add")), (std::vector<std::string>{"Add", "Address Book"}));
  // Still an error to name it with either kind: no entry has this title and location.
  EXPECT_EQ(Record(kControlAndFunction, "Adder", "F/Misc", "add"), -8);
  ASSERT_EQ(LoadCatalogText(std::string("# edited\n") + std::string(kCatalog)), "");
  EXPECT_EQ(Search("add").front().title, "Adder");
  // The kind is part of the entry: a control of the same title and place is another entry.
  ASSERT_EQ(LoadCatalogText("control | Adder | F/Misc | Misc\nfunction | Add | F/Numeric | N\n"),
            "");
  EXPECT_EQ(Search("add").front().title, "Add");
}

TEST_F(HistoryTest, EitherKindNamesTheCatalogsEntryAndBadArgumentsAreRefused) {
  ASSERT_EQ(Record(kControlAndFunction, "Knob", "C/Numeric", "k"), 0);
  EXPECT_EQ(Search("k", kControl).front().title, "Knob");
  EXPECT_EQ(TYRT_RecordChoice(0, nullptr, u"L", u"q", nullptr, 0), -1);
  EXPECT_EQ(TYRT_RecordChoice(0, u"T", nullptr, u"q", nullptr, 0), -1);
  EXPECT_EQ(TYRT_RecordChoice(3, u"T", u"L", u"q", nullptr, 0), -1);
  EXPECT_EQ(TYRT_RecordChoice(-1, u"T", u"L", u"q", nullptr, 0), -1);
  EXPECT_EQ(TYRT_AttachHistory(nullptr, nullptr, 0), -1);
  // A null query is the empty one.
  EXPECT_EQ(TYRT_RecordChoice(1, u"Padding", u"F/Strings", nullptr, nullptr, 0), 0);
  EXPECT_EQ(Search("").front().title, "Padding");
}

TEST_F(HistoryTest, ANewFileIsWrittenWithMode0600AndReadBackByTheNextRun) {
  std::string message;
  ASSERT_EQ(Attach(path_, &message), 0);
  EXPECT_EQ(message, "");
  EXPECT_NE(access(path_.c_str(), F_OK), 0) << "attaching alone writes nothing";
  const std::string first = Search("ad").front().title;
  ASSERT_EQ(Record(kFunction, "Address Book", "F/Misc", "ad", &message), 0) << message;
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TYRT_DetachHistory();
  EXPECT_EQ(Search("ad").front().title, first);
  ASSERT_EQ(Attach(path_), 0);
  EXPECT_EQ(Search("ad").front().title, "Address Book");
}

TEST_F(HistoryTest, UnusableFilesAreReportedOnceTreatedAsEmptyAndReplacedByTheNextChoice) {
  const std::string header = "palette-search history 1\n";
  const std::string row = "1700000000000\t1\tf\tad\tAdder\tF/Misc\n";
  struct Case {
    const char* name;
    std::string text;  // written to the file
    const char* reason;
  } cases[] = {
      {"truncated", header + row, "cut short (truncated)"},
      {"corrupt", header + "1700000000000\tx\tf\tad\tAdder\tF/Misc\nend 1\n", "corrupt at line 2"},
      {"foreign", "GIF89a\x01\x00\x01\x00", "not a palette-search history file"},
      {"empty", "", "not a palette-search history file"},
      {"newer", "palette-search history 7\n", "a history of another version of palette-search"},
  };
  const std::string first = Search("ad").front().title;
  for (const Case& c : cases) {
    WriteFile(path_, c.text);
    std::string message;
    EXPECT_EQ(Attach(path_, &message), -7) << c.name;
    EXPECT_EQ(message, path_ + ": " + c.reason) << c.name;
    // Treated as empty; searching leaves the file alone.
    EXPECT_EQ(Search("ad").front().title, first) << c.name;
    EXPECT_EQ(ReadFile(path_), c.text) << c.name;
    ASSERT_EQ(Record(kFunction, "Padding", "F/Strings", "ad", &message), 0) << c.name << message;
    TYRT_DetachHistory();
    ASSERT_EQ(Attach(path_, &message), 0) << c.name << ": " << message;
    EXPECT_EQ(Search("ad").front().title, "Padding") << c.name;
    EXPECT_EQ(Search("ad")[1].title, first) << c.name << ": the old file is gone";
    TYRT_DetachHistory();
  }
}

TEST_F(HistoryTest, SpecialFilesAreRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    int (*make)(const char*);
    const char* reason;
  } cases[] = {
      {"a folder", [](const char* p) { return mkdir(p, 0700); }, "not a regular file"},
      {"a FIFO", [](const char* p) { return mkfifo(p, 0600); }, "not a regular file"},
      {"too large", [](const char* p) { return truncate(p, (int64_t{16} << 20) + 1); },
       "larger than 16 MiB"},
  };
  const std::string first = Search("ad").front().title;
  for (const Case& c : cases) {
    Clean();
    if (std::string(c.name) == "too large") WriteFile(path_, "palette-search history 1\n");
    ASSERT_EQ(c.make(path_.c_str()), 0) << c.name;
    std::string message;
    EXPECT_EQ(Attach(path_, &message), -7) << c.name;
    EXPECT_EQ(message, path_ + ": " + c.reason) << c.name;
    EXPECT_EQ(Search("ad").front().title, first) << c.name;
    TYRT_DetachHistory();
  }
}

TEST_F(HistoryTest, AFileThatCannotBeWrittenIsReportedAndTheChoiceStillCounts) {
  const std::string path = path_ + "/no/such/folder/history";
  ASSERT_EQ(Attach(path), 0);
  std::string message;
  EXPECT_EQ(Record(kFunction, "Padding", "F/Strings", "ad", &message), -7);
  EXPECT_EQ(message.rfind(path + ".lock: cannot open: ", 0), 0u) << message;
  EXPECT_EQ(Search("ad").front().title, "Padding");
}

// The titles recorded in a history file, as its rows name them.
bool FileHasTitle(const std::string& text, const std::string& title) {
  return text.find("\t" + title + "\tL\n") != std::string::npos;
}

TEST_F(HistoryTest, ProcessesRecordingAtOnceLoseNoChoice) {
  constexpr int kWriters = 4;
  constexpr int kChoicesEach = 15;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      char byte;
      (void)read(start[0], &byte, 1);  // every writer starts when the pipe closes
      int failures = Attach(path_) == 0 ? 0 : 1;
      for (int i = 0; i < kChoicesEach; ++i) {
        failures += Record(0, "W" + std::to_string(w) + " " + std::to_string(i), "L", "w") != 0;
      }
      _exit(failures);
    }
    writers.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(Attach(path_), 0);
  const std::string text = ReadFile(path_);
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kChoicesEach; ++i) {
      const std::string title = "W" + std::to_string(w) + " " + std::to_string(i);
      EXPECT_TRUE(FileHasTitle(text, title)) << title;
    }
  }
}

TEST_F(HistoryTest, AWriterKilledMidWriteLeavesEveryCompletedChoiceReadable) {
  // A history of a few thousand choices, so that each write takes a while to be caught in.
  const std::string now = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  std::string text = "palette-search history 1\n";
  constexpr int kPrefill = 4000;
  for (int i = 0; i < kPrefill; ++i) {
    text += now + "\t1\tc\tp\tPrefill " + std::to_string(i) + "\tL\n";
  }
  text += "end " + std::to_string(kPrefill) + "\n";
  // Each writer is killed at another point of its cycle of read, merge and write, measured as
  // the time between its first two completed choices, so that the kills cover the whole cycle.
  constexpr int kTrials = 16;
  for (int trial = 0; trial < kTrials; ++trial) {
    const int stop = 2;
    WriteFile(path_, text);
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(done[0]);
      if (Attach(path_) != 0) _exit(1);
      for (int i = 0;; ++i) {
        if (Record(0, "K" + std::to_string(i), "L", "k") != 0) _exit(2);
        const char byte = 1;
        if (write(done[1], &byte, 1) != 1) _exit(3);
      }
    }
    close(done[1]);
    int completed = 0;
    char byte;
    using Clock = std::chrono::steady_clock;
    Clock::time_point first{};
    while (completed < stop && read(done[0], &byte, 1) == 1) {
      if (++completed == 1) first = Clock::now();
    }
    const Clock::time_point second = Clock::now();
    const Clock::time_point at = second + (second - first) * trial / kTrials;
    while (Clock::now() < at) {
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // What the pipe still holds was completed too.
    while (read(done[0], &byte, 1) == 1) ++completed;
    close(done[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "trial " << trial << ": " << status;
    std::string message;
    ASSERT_EQ(Attach(path_, &message), 0) << message;
    const std::string after = ReadFile(path_);
    for (int i = 0; i < completed; ++i) {
      EXPECT_TRUE(FileHasTitle(after, "K" + std::to_string(i))) << "trial " << trial << ", K" << i;
    }
    EXPECT_TRUE(FileHasTitle(after, "Prefill 0"));
    // The next writer removes what a killed one left.
    ASSERT_EQ(Record(0, "After", "L", "a"), 0);
    glob_t left{};
    EXPECT_NE(glob((path_ + ".tmp-*").c_str(), 0, nullptr, &left), 0) << left.gl_pathv[0];
    globfree(&left);
    TYRT_DetachHistory();
  }
}

}  // namespace
}  // namespace tyrt_test
