// Loading catalog files: what the format accepts, what it refuses and why, and the built-in
// catalog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

constexpr std::string_view kKnownCatalog = "function | Known Entry | F/Known | Known\n";

class CatalogFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadCatalogText(kKnownCatalog), ""); }
  void TearDown() override { TYRT_UseDefaultCatalog(); }

  static void ExpectKnownCatalogInUse() {
    EXPECT_EQ(Titles(Search("")), std::vector<std::string>{"Known Entry"});
  }
};

TEST_F(CatalogFileTest, BadFilesAreRefusedNamingLineAndReason) {
  const std::string longTitle(4100, 'x');
  struct Case {
    std::string content;
    std::string error;  // "<line>: <reason>" (a prefix of it)
  } cases[] = {
      {"control | A | L | C\nbogus | A | L | C\n",
       "2: unknown kind \"bogus\" (expected control, function or hide)"},
      {"| A | L | C\n", "1: missing kind"},
      {"# comment\ncontrol | A\xFF | L | C\n", "2: invalid UTF-8 at byte 12"},
      {"control | \xC0\xAF | L | C\n", "1: invalid UTF-8 at byte 11"},          // overlong
      {"control | \xED\xA0\x80 | L | C\n", "1: invalid UTF-8 at byte 11"},      // surrogate
      {"control | \xF4\x90\x80\x80 | L | C\n", "1: invalid UTF-8 at byte 11"},  // > U+10FFFF
      {"control | A | L | C \xE2\x82", "1: invalid UTF-8 at byte 21"},          // cut short
      {"function |  | L | C\n", "1: missing title"},
      {"function | T\n", "1: missing location"},
      {"function | T |   | C\n", "1: missing location"},
      {"function | T | L\n", "1: missing category"},
      {"function | T | L | \n", "1: missing category"},
      {"function | T | L | C | k | extra\n", "1: too many fields (at most 5)"},
      {"hide\n", "1: missing category"},
      {"hide | A | B\n", "1: too many fields"},
      {"\n\nfunction | " + longTitle + " | L | C\n", "3: line longer than 4096 bytes"},
      {"function | T\x01 | L | C\n", "1: control character 0x01 at byte 13"},
      {std::string("function | T\0 | L | C\n", 22), "1: control character 0x00 at byte 13"},
      {"function | T | Functions//Numeric | C\n", "1: empty segment in location"},
      {"function | T | /Functions | C\n", "1: empty segment in location"},
      {"function | T | Functions/ | C\n", "1: empty segment in location"},
      {"function | T | F/\t/X | C\n", "1: empty segment in location"},
      {"function | T | L | C\ncontrol | T | L | C\nfunction | T | L | D\n",
       "3: repeats the entry of line 1"},
      {"# c\nfunction | T | L | C\n\n# x\ncontrol | U | L | C\nhide | X\nfunction | T | L | C\n",
       "7: repeats the entry of line 2"},
      {"function | T\\n | L | C\n", "1: unknown escape \"\\n\""},
      {"function | T | L | C\\\n", "1: backslash at the end of the line"},
      // Lines that look like plain entries up to one fault.
      {"functions | T | L | C\n", "1: unknown kind \"functions\""},
      {"contro1 | T | L | C\n", "1: unknown kind \"contro1\""},
      {"Function | T | F/ /X | C\n", "1: empty segment in location \"F/ /X\""},
      {"control | T | L | C | k | \n", "1: too many fields (at most 5)"},
  };
  for (const Case& c : cases) {
    const std::string error = LoadCatalogText(c.content);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "catalog:\n" << c.content;
    ExpectKnownCatalogInUse();
  }
}

TEST_F(CatalogFileTest, UnusableFilesAreRefusedAtLineZero) {
  char error[256] = "";
  const std::string missing = testing::TempDir() + "tyrt_no_such_catalog.txt";
  EXPECT_NE(TYRT_LoadCatalog(missing.c_str(), error, sizeof error), 0);
  EXPECT_EQ(std::string(error), missing + ":0: cannot open: No such file or directory");

  const std::string folder = testing::TempDir();
  EXPECT_NE(TYRT_LoadCatalog(folder.c_str(), error, sizeof error), 0);
  EXPECT_EQ(std::string(error), folder + ":0: is a directory");

  // Opens, but cannot be read from its start.
  EXPECT_NE(TYRT_LoadCatalog("/proc/self/mem", error, sizeof error), 0);
  EXPECT_EQ(std::string(error), "/proc/self/mem:0: cannot read: Input/output error");

  EXPECT_NE(TYRT_LoadCatalog(nullptr, error, sizeof error), 0);
  EXPECT_STRNE(error, "");

  // Sparse: the size is refused before a byte is read.
  CatalogFile tooLarge("");
  ASSERT_EQ(::truncate(tooLarge.path().c_str(), (off_t{1} << 30) + 1), 0);
  EXPECT_NE(TYRT_LoadCatalog(tooLarge.path().c_str(), error, sizeof error), 0);
  EXPECT_EQ(std::string(error), tooLarge.path() + ":0: file larger than 1073741824 bytes");
  ExpectKnownCatalogInUse();
}

TEST_F(CatalogFileTest, FilesOfManyReadBlocksLoadWhole) {
  // 17 MiB, read in many blocks: lines that straddle blocks, the last entry without a line
  // break, and an error found far into the file keeps its line number.
  std::string text;
  const std::string comment = "# " + std::string(997, 'x') + "\n";
  size_t lines = 0;
  while (text.size() < (17u << 20)) {
    text += comment;
    text += "function | Entry " + std::to_string(++lines) + " | F/A | A\n";
    ++lines;
  }
  text += "function | Last | F/A | A";
  ++lines;
  ASSERT_EQ(LoadCatalogText(text), "");
  EXPECT_EQ(Titles(Search("last")), std::vector<std::string>{"Last"});
  EXPECT_EQ(Search("entry").size(), lines / 2);

  text += "\nfunction | Last | F/A | A\n";
  EXPECT_EQ(LoadCatalogText(text),
            std::to_string(lines + 1) + ": repeats the entry of line " + std::to_string(lines));
  EXPECT_EQ(Search("entry").size(), lines / 2);  // the refused file changed nothing

  // Several threads read such a file, each a part: lines count on across the parts, and
  // namesakes are found across them.
  text.resize(text.size() - std::string_view("function | Last | F/A | A\n").size());
  text += "function | Entry 1 | F/B | A\nbogus | x | y | z\n";
  EXPECT_EQ(LoadCatalogText(text), std::to_string(lines + 2) +
                                       ": unknown kind \"bogus\" (expected control, function "
                                       "or hide)");
  text.resize(text.size() - std::string_view("bogus | x | y | z\n").size());
  ASSERT_EQ(LoadCatalogText(text), "");
  SearchRequest request;
  request.text = u"entry 1";
  request.includeDuplicates = 1;
  std::vector<Hit> hits = Search(request);
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(hits[0].title, "Entry 1");
  EXPECT_EQ(hits[0].isDuplicateName, "true");
  EXPECT_EQ(hits[1].title, "Entry 1");
  EXPECT_EQ(hits[1].location, "F/B");
}

// Read on one thread, a catalog of this size keeps its entries and texts in large arrays,
// mapped apart from the heap and filled a huge page at a time.
TEST_F(CatalogFileTest, CatalogsOfLargeArraysLoadWhole) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  std::string text;
  constexpr size_t kEntries = 200000;
  // Long enough lines (14 MB in all) that the title buckets get whole pages each, which are
  // given back as namesakes are found.
  constexpr const char* kFolders = "/Palettes Of A Larger Catalog";
  for (size_t i = 1; i <= kEntries; ++i) {
    // Every title twice, in two locations; some keywords.
    text += "function | Large Entry " + std::to_string((i + 1) / 2) + " | F/" +
            std::to_string(i % 2) + kFolders + " | A" + (i % 3 == 0 ? " | spare, keyword\n" : "\n");
  }
  // Lines shorter than the loader reckons with: the entries outgrow what was set aside.
  std::string shortLines;
  constexpr size_t kShortEntries = 400000;
  for (size_t i = 0; i < kShortEntries; ++i)
    shortLines += "control|" + std::to_string(i) + "|L|C\n";
  const std::string shortLoaded = LoadCatalogText(shortLines);
  const int64_t shortSize = TYRT_CatalogSize();
  const std::vector<Hit> lastShort = Search("399999", kControl);
  const std::string loaded = LoadCatalogText(text);
  text += "function | Large Entry 7 | F/1" + std::string(kFolders) + " | A\n";
  const std::string refused = LoadCatalogText(text);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(shortLoaded, "");
  EXPECT_EQ(shortSize, static_cast<int64_t>(kShortEntries));
  ASSERT_FALSE(lastShort.empty());
  EXPECT_EQ(lastShort[0].title, "399999");
  EXPECT_EQ(loaded, "");
  EXPECT_EQ(refused, std::to_string(kEntries + 1) + ": repeats the entry of line 13");
  EXPECT_EQ(TYRT_CatalogSize(), static_cast<int64_t>(kEntries));
  SearchRequest request;
  request.text = u"large entry 99999";
  std::vector<Hit> hits = Search(request);
  ASSERT_GE(hits.size(), 2u);  // the exact title first, in its two places
  EXPECT_EQ(hits[0].title, "Large Entry 99999");
  EXPECT_EQ(hits[0].location, "F/1" + std::string(kFolders));
  EXPECT_EQ(hits[0].isDuplicateName, "true");
  EXPECT_EQ(hits[1].location, "F/0" + std::string(kFolders));
  EXPECT_EQ(Search("large entry").size(), kEntries);
  request.text = u"keyword";
  request.optionA = 1;
  EXPECT_EQ(Search(request).size(), kEntries / 3);
}

TEST_F(CatalogFileTest, OverlongLineIsRefusedWhereverItStands) {
  const std::string longTitle(5000, 'a');
  std::string manyLines;
  for (int i = 0; i < 300; ++i) manyLines += std::string(4000, '#') + "\n";
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"function | " + longTitle + " | F | C\n", 1},
      {"# one\nfunction | " + longTitle, 2},             // the last line, without a line break
      {manyLines + std::string(9000, '#') + "\n", 301},  // across read blocks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadCatalogText(c.text), std::to_string(c.line) + ": line longer than 4096 bytes");
  }
  // The longest line allowed, with a CR LF.
  EXPECT_EQ(LoadCatalogText("function | " + std::string(4096 - 19, 'b') + " | F | C\r\n"), "");
  TYRT_UseDefaultCatalog();
}

// The sanitizers' shadow memory takes much of the address space, so that no limit of it leaves
// room for a test.
#ifdef TYPS_SANITIZED
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif

// The address space this process has mapped, in bytes.
size_t MappedBytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::strtoull(line + 7, nullptr, 10);
  }
  std::fclose(status);
  return kib * 1024;
}

// A large file read in one part reserves room for its arrays as its lines so far promise: a file
// of a gigabyte whose first line is an entry beyond ASCII, and whose next is too long, must be
// refused for that line, not for want of address space, with room for the arrays of what a
// gigabyte may hold and no more.
TEST_F(CatalogFileTest, RoomAskedAheadKeepsToWhatTheLinesPromise) {
  if (kShadowMemory) GTEST_SKIP() << "the sanitizers' shadow memory fills the address space";
  CatalogFile file("function | Größe Öffnen | F | C\n");
  ASSERT_EQ(::truncate(file.path().c_str(), off_t{1} << 30), 0);  // sparse: zero bytes
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // One CPU, so one part: all of the file's room is asked for by one reader.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(::sched_getcpu()), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = MappedBytes() + (size_t{7} << 29);  // 3.5 GiB more
    ::setrlimit(RLIMIT_AS, &limit);
    char error[1024] = "";
    const int32_t result = TYRT_LoadCatalog(file.path().c_str(), error, sizeof error);
    const bool refusedForTheLine =
        result != 0 && std::string_view(error).ends_with(":2: line longer than 4096 bytes");
    constexpr int32_t kOutOfMemory = -4;  // as docs/host-runtime.md gives the results
    ::_exit(refusedForTheLine ? 0 : result == kOutOfMemory ? 2 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: refused for want of memory; 3: another answer";
}

TEST_F(CatalogFileTest, UnreadableFileIsRefused) {
  CatalogFile file("function | T | L | C\n");
  ASSERT_EQ(::chmod(file.path().c_str(), 0), 0);
  if (::access(file.path().c_str(), R_OK) == 0) GTEST_SKIP() << "running with read rights to all";
  char error[256] = "";
  EXPECT_NE(TYRT_LoadCatalog(file.path().c_str(), error, sizeof error), 0);
  EXPECT_EQ(std::string(error), file.path() + ":0: cannot open: Permission denied");
  ExpectKnownCatalogInUse();
}

TEST_F(CatalogFileTest, ErrorIsCutToTheBufferAndAlwaysTerminated) {
  CatalogFile file("bogus | T | L | C\n");
  char error[8];
  std::memset(error, 'z', sizeof error);
  EXPECT_NE(TYRT_LoadCatalog(file.path().c_str(), error, 5), 0);
  EXPECT_EQ(std::string(error), file.path().substr(0, 4));
  EXPECT_EQ(error[5], 'z');
  EXPECT_NE(TYRT_LoadCatalog(file.path().c_str(), nullptr, 100), 0);
  EXPECT_NE(TYRT_LoadCatalog(file.path().c_str(), error, 0), 0);
  EXPECT_EQ(error[0], file.path()[0]);
  ExpectKnownCatalogInUse();
}

TEST_F(CatalogFileTest, ErrorIsNotCutInsideACharacter) {
  const std::string folder = testing::TempDir() + "tyrt_\xC3\xA4\xC3\xA4";  // "ää"
  char error[256];
  // The message starts with the folder's name; room up to the first byte of the second "ä"
  // keeps only the first.
  const size_t size = testing::TempDir().size() + std::strlen("tyrt_") + 3 + 1;
  ASSERT_NE(TYRT_LoadCatalog(folder.c_str(), error, size), 0);
  EXPECT_EQ(std::string(error), testing::TempDir() + "tyrt_\xC3\xA4");
}

TEST_F(CatalogFileTest, FormatAcceptsCommentsEscapesAndLineEndings) {
  const std::string content =
      "\xEF\xBB\xBF# A byte order mark, then a comment\r\n"
      "   # an indented comment\r\n"
      "\r\n"
      "\t\n"
      "Control\t|\tA \\| B\t|  C/Bars |  Misc  | one, , two words ,\r\n"
      "FUNCTION | Back\\\\slash | F/Esc#aped | Misc #1\n"
      "function | Gr\xC3\xB6\xC3\x9F"
      "e | F/\xC3\x9C | Misc\n"
      "function | " +
      std::string(4096 - 24, 'y') +
      " | F/L | Misc\n"                // exactly 4096 bytes
      "function | Last | F/L | Misc";  // no final line break
  ASSERT_EQ(LoadCatalogText(content), "");
  std::vector<Hit> hits = Search("");
  ASSERT_EQ(hits.size(), 5u);
  EXPECT_EQ(hits[0].title, "A | B");
  EXPECT_EQ(hits[0].location, "C/Bars");
  EXPECT_EQ(hits[0].category, "Misc");
  EXPECT_EQ(hits[1].title, "Back\\slash");
  EXPECT_EQ(hits[1].location, "F/Esc#aped");
  EXPECT_EQ(hits[1].category, "Misc #1");
  EXPECT_EQ(hits[2].title,
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  EXPECT_EQ(hits[2].location, "F/\xC3\x9C");
  EXPECT_EQ(hits[4].title, "Last");
  EXPECT_EQ(Titles(Search("a | b", kControl)), std::vector<std::string>{"A | B"});

  // Keywords are trimmed, and empty ones skipped.
  SearchRequest request;
  request.optionA = 1;
  request.text = u"two words";
  EXPECT_EQ(Titles(Search(request)), std::vector<std::string>{"A | B"});
}

// Plain lines are read by a quicker path than lines with tabs, escapes or other characters; a
// catalog read either way must give the same searches.
TEST_F(CatalogFileTest, PlainLinesGiveTheSameCatalogAsTheGeneralWay) {
  std::mt19937 random(7);
  const auto pick = [&](std::initializer_list<const char*> words) {
    return std::string(words.begin()[random() % words.size()]);
  };
  std::string plain = "hide | Hidden\n# comment\n\n";
  for (int i = 0; i < 400; ++i) {
    std::string title = pick({"Build", "build", "Array", "Read", "Text", "Knob", "Wave"});
    for (unsigned w = random() % 3; w > 0; --w) {
      title += pick({" ", " ", "  "}) + pick({"Array", "File", "Chart", "Ring", "x1", "#2"});
    }
    std::string line = pick({"control", "function", "Control", "FUNCTION"}) + " | " + title +
                       " | " + pick({"Functions/Array", "F/A/B", "Controls/ Numeric"}) + "/" +
                       std::to_string(i) + " | " + pick({"Array", "Numeric", "Hidden", "Misc #1"});
    if (random() % 3 == 0) line += " | " + pick({"append", "one, , two words ,", "", "x,y"});
    plain += line + "\n";
  }
  // The same lines with tabs around the separators: the general way.
  std::string general;
  for (char c : plain) general += c == '|' ? std::string("\t|\t") : std::string(1, c);
  const auto searches = [](std::string_view content) {
    EXPECT_EQ(LoadCatalogText(content), "");
    std::vector<std::vector<Hit>> results;
    for (const char16_t* text : {u"", u"build array", u"bld", u"rray", u"file", u"two words"}) {
      for (int32_t filter = 0; filter < 2; ++filter) {
        for (int32_t duplicates = 0; duplicates < 2; ++duplicates) {
          for (int32_t kind : {kControl, kFunction, kControlAndFunction}) {
            SearchRequest request;
            request.text = text;
            request.kind = kind;
            request.filterCategory = filter;
            request.includeDuplicates = duplicates;
            request.optionA = duplicates;
            results.push_back(Search(request));
          }
        }
      }
    }
    return results;
  };
  const auto fromPlain = searches(plain);
  const auto fromGeneral = searches(general);
  ASSERT_EQ(fromPlain.size(), fromGeneral.size());
  ASSERT_EQ(fromPlain[5].size(), 400u) << "no filter, namesakes included: every entry";
  for (size_t r = 0; r < fromPlain.size(); ++r) {
    ASSERT_EQ(fromPlain[r].size(), fromGeneral[r].size()) << "search " << r;
    for (size_t h = 0; h < fromPlain[r].size(); ++h) {
      const Hit& a = fromPlain[r][h];
      const Hit& b = fromGeneral[r][h];
      EXPECT_EQ(std::tie(a.title, a.location, a.category, a.relevance, a.isDuplicateName),
                std::tie(b.title, b.location, b.category, b.relevance, b.isDuplicateName))
          << "search " << r << ", hit " << h;
    }
  }
}

// The quicker path reads a line sixteen bytes a block and keeps bits of them: lines with runs of
// blanks, slashes and bars on both sides of the blocks' bounds, lines longer than 64 bytes, and
// lines with characters beyond ASCII (or bytes that are not UTF-8) must be taken or refused as
// the general way does (a tab at the end of the line, a blank to the format, sends it the
// general way).
TEST_F(CatalogFileTest, LinesAcrossTheQuickPathsBlocksReadAsTheGeneralWay) {
  std::mt19937 random(11);
  const auto pick = [&](std::initializer_list<const char*> words) {
    return std::string(words.begin()[random() % words.size()]);
  };
  const auto blanks = [&] { return std::string(random() % 3 == 0 ? random() % 70 : 1, ' '); };
  size_t taken = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string title = pick({"Build", "A", "x", "Build", ""});
    std::string words = title;  // the title's words, a blank between each two
    for (unsigned w = random() % 4; w > 0; --w) {
      const std::string word = pick({"Array", "B", "#2", "", "Größe", "ファイル", "\xFF"});
      title += blanks() + word;
      if (!word.empty()) words += (words.empty() ? "" : " ") + word;
    }
    std::string location = pick({"F", "F", "Functions", "/F", "F/", "F/ /X", "F//X"});
    for (unsigned s = random() % 4; s > 0; --s) {
      location += pick({"/", "/ ", " /"}) + blanks() + pick({"Y", "Y", "", "Numeric", "Zähler"});
    }
    std::string line =
        blanks() + pick({"control", "function", "FUNCTION", "control", "hide", "contro1"}) +
        blanks() + "|" + blanks() + title + blanks() + "|" + blanks() + location + blanks() + "|" +
        blanks() + pick({"C", "C", "Misc #1", "", "Über"}) + blanks();
    for (unsigned extra = random() % 5 == 0 ? 2 : random() % 2; extra > 0; --extra) {
      line += "|" + blanks() + pick({"k", "one, two", "", "groß, klein"}) + blanks();
    }
    const std::string quick = LoadCatalogText(line + "\n");
    // Blanks in a row within the title are one blank to a search.
    const auto searches = [&] {
      std::vector<Hit> hits = Search("");
      for (const Hit& hit : Search(words)) hits.push_back(hit);
      return hits;
    };
    const std::vector<Hit> quickHits = quick.empty() ? searches() : std::vector<Hit>{};
    const std::string general = LoadCatalogText(line + "\t\n");
    ASSERT_EQ(quick, general) << "line: \"" << line << "\"";
    if (!quick.empty()) continue;
    ++taken;
    const std::vector<Hit> generalHits = searches();
    ASSERT_EQ(quickHits.size(), generalHits.size()) << "line: \"" << line << "\"";
    for (size_t h = 0; h < quickHits.size(); ++h) {
      const Hit& a = quickHits[h];
      const Hit& b = generalHits[h];
      EXPECT_EQ(std::tie(a.title, a.location, a.category, a.relevance),
                std::tie(b.title, b.location, b.category, b.relevance))
          << "line: \"" << line << "\"";
    }
  }
  // Both outcomes occur often enough to mean something.
  EXPECT_GT(taken, 100u);
  EXPECT_LT(taken, 1400u);
}

TEST_F(CatalogFileTest, EmptyFileGivesAnEmptyCatalog) {
  ASSERT_EQ(LoadCatalogText("# nothing here\n"), "");
  EXPECT_TRUE(Search("").empty());
}

TEST_F(CatalogFileTest, BuiltInCatalogHasAFewHundredEntriesWithNamesakes) {
  TYRT_UseDefaultCatalog();
  SearchRequest all;
  all.filterCategory = 0;
  std::vector<Hit> hits = Search(all);
  EXPECT_GE(hits.size(), 300u);
  EXPECT_LE(hits.size(), 1000u);
  const auto duplicates = std::count_if(
      hits.begin(), hits.end(), [](const Hit& hit) { return hit.isDuplicateName == "true"; });
  EXPECT_GE(duplicates, 20);
  std::set<std::string> controls;
  for (const Hit& hit : Search("", kControl)) controls.insert(hit.title);
  EXPECT_TRUE(controls.count("Push Button"));
  EXPECT_TRUE(controls.count("Knob"));
  EXPECT_TRUE(controls.count("Waveform Graph"));
  EXPECT_FALSE(controls.count("Add"));
  EXPECT_EQ(Titles(Search("bldarr", kFunction)).at(0), "Build Array");

  // Some categories are hidden by the filter.
  all.filterCategory = 1;
  EXPECT_LT(Search(all).size(), hits.size());
}

// Every entry counts, hidden and duplicate ones too; a refused file leaves the count alone.
TEST_F(CatalogFileTest, CatalogSizeCountsEveryEntryOfTheCatalogInUse) {
  EXPECT_EQ(TYRT_CatalogSize(), 1);
  ASSERT_EQ(LoadCatalogText("hide | Secret\n"
                            "function | A | F/A | Plain\n"
                            "function | A | F/B | Plain\n"
                            "control | S | C/S | Secret\n"),
            "");
  EXPECT_EQ(TYRT_CatalogSize(), 3);
  EXPECT_NE(LoadCatalogText("bogus | A | L | C\n"), "");
  EXPECT_EQ(TYRT_CatalogSize(), 3);
  ASSERT_EQ(LoadCatalogText("# nothing here\n"), "");
  EXPECT_EQ(TYRT_CatalogSize(), 0);

  TYRT_UseDefaultCatalog();
  SearchRequest all;
  all.filterCategory = 0;
  EXPECT_EQ(TYRT_CatalogSize(), static_cast<int64_t>(Search(all).size()));
}

TEST_F(CatalogFileTest, BuiltInCatalogIsItsSourceFile) {
  char error[512] = "";
  ASSERT_EQ(TYRT_LoadCatalog(TYRT_DEFAULT_CATALOG_FILE, error, sizeof error), 0) << error;
  SearchRequest all;
  all.filterCategory = 0;
  std::vector<Hit> fromFile = Search(all);
  TYRT_UseDefaultCatalog();
  std::vector<Hit> builtIn = Search(all);
  ASSERT_EQ(fromFile.size(), builtIn.size());
  for (size_t i = 0; i < builtIn.size(); ++i) {
    EXPECT_EQ(fromFile[i].title, builtIn[i].title);
    EXPECT_EQ(fromFile[i].location, builtIn[i].location);
  }
}

}  // namespace
}  // namespace tyrt_test
