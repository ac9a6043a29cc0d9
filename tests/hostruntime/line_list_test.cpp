// A list of lines as the catalog: TYRT_BeginLines and TYRT_AddLines, through the exports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

// Feeds byte buffers to the catalog's line list and checks the outcome through the catalog size
// and whole searches. The fixture begins a new list before each test and puts the default catalog
// back afterwards, because the catalog is state that outlives a test. An addition gives 0 when its
// lines were taken, 1 when the limit dropped some and -1 when it was refused.
class LineListTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TYRT_BeginLines(0), 0); }
  void TearDown() override { TYRT_UseDefaultCatalog(); }

  // The size travels with the pointer, so the bytes may hold NULs and need no terminator.
  // `entries` receives the total in the list, not the number just added.
  static int32_t Add(std::string_view bytes, char separator = '\n', int64_t* entries = nullptr) {
    return TYRT_AddLines(bytes.data(), bytes.size(), separator, entries);
  }
};

TEST_F(LineListTest, EachLineIsAnEntryNumberedInOrder) {
  int64_t entries = -1;
  ASSERT_EQ(Add("add item\r\nsubtract\n\n\nadd item\nadd \xFFx", '\n', &entries), 0);
  EXPECT_EQ(entries, 4);  // the empty lines are none; the last needs no line break
  EXPECT_EQ(TYRT_CatalogSize(), 4);
  const std::vector<Hit> hits = Search("add");
  ASSERT_EQ(hits.size(), 3u);
  // Repeats are entries each, in input order when they tie, never duplicates.
  EXPECT_EQ(hits[0].title, "add \xEF\xBF\xBDx");
  EXPECT_EQ(hits[1].title, "add item");
  EXPECT_EQ(hits[1].location, "1");
  EXPECT_EQ(hits[2].title, "add item");
  EXPECT_EQ(hits[2].location, "3");
  for (const Hit& hit : hits) {
    EXPECT_EQ(hit.category, "Lines");
    EXPECT_EQ(hit.isDuplicateName, "false");
  }
  SearchRequest withoutDuplicates;
  withoutDuplicates.text = u"add";
  withoutDuplicates.includeDuplicates = 0;
  EXPECT_EQ(Search(withoutDuplicates).size(), 3u);
  // The empty query lists the lines as they came.
  EXPECT_EQ(Titles(Search("")),
            (std::vector<std::string>{"add item", "subtract", "add item", "add \xEF\xBF\xBDx"}));
}

TEST_F(LineListTest, NulSeparatesAndLaterAdditionsAppend) {
  // The explicit length 10 keeps the bytes after the first NUL, and the line break stays inside
  // the second title.
  ASSERT_EQ(Add(std::string_view("one\0two\n2\0", 10), '\0'), 0);
  int64_t entries = 0;
  ASSERT_EQ(Add("three\n", '\n', &entries), 0);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(Titles(Search("")), (std::vector<std::string>{"one", "two\n2", "three"}));
  // Numbering runs on across calls, even when the separator changes.
  EXPECT_EQ(Search("three")[0].location, "3");
  EXPECT_EQ(Add("x", ','), -1);
  EXPECT_EQ(TYRT_AddLines(nullptr, 1, '\n', nullptr), -1);
}

TEST_F(LineListTest, ASearchKeepsTheLinesItStartedWith) {
  ASSERT_EQ(Add("add one\n"), 0);
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_EQ(PaletteSearchSetQuery(search, u"add", kControlAndFunction, 0, 0, 1), 0);
  // Added after the query was set, so only a later search finds it.
  ASSERT_EQ(Add("add two\n"), 0);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  int delivered = 0;
  while (PaletteSearchGetNext(search, info, 1, &more) == 0 && more != 0) ++delivered;
  EXPECT_EQ(delivered, 1);
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
  EXPECT_EQ(Search("add").size(), 2u);
}

TEST_F(LineListTest, ALineAtATimeKeepsEveryLineInOrder) {
  // As a slow producer feeds it: the small last part is read again with each addition.
  constexpr int kLines = 3000;
  for (int i = 1; i <= kLines; ++i) {
    // Every seventh line ends in "été", which mixes titles beyond ASCII with plain ones.
    const std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? " \xC3\xA9t\xC3\xA9" : "");
    ASSERT_EQ(Add(line + "\n"), 0) << i;
  }
  EXPECT_EQ(TYRT_CatalogSize(), kLines);
  SearchRequest all;
  all.text = u"";
  const std::vector<Hit> hits = Search(all);
  ASSERT_EQ(hits.size(), static_cast<size_t>(kLines));
  for (int i = 1; i <= kLines; ++i) {
    const Hit& hit = hits[static_cast<size_t>(i - 1)];
    EXPECT_EQ(hit.location, std::to_string(i));
    EXPECT_EQ(hit.title.rfind("line " + std::to_string(i), 0), 0u) << hit.title;
  }
  const std::vector<Hit> accented = Search("line 2107 ete");  // 2107 = 7 * 301, accents folded
  ASSERT_FALSE(accented.empty());
  EXPECT_EQ(accented[0].location, "2107");
}

TEST_F(LineListTest, TheLimitDropsTheLinesBeyondIt) {
  ASSERT_EQ(TYRT_BeginLines(3), 0);
  int64_t entries = 0;
  EXPECT_EQ(Add("a\nb\n", '\n', &entries), 0);
  // Two entries are in, so "c" takes the last place and "d" and "e" are dropped.
  EXPECT_EQ(Add("c\nd\ne\n", '\n', &entries), 1);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(Add("f\n", '\n', &entries), 1);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(TYRT_CatalogSize(), 3);
}

TEST_F(LineListTest, ALongLineIsCutAtACharacter) {
  std::string line(4095, 'a');
  // Cutting at 4096 bytes would split the two-byte character, so the title ends before it, at
  // 4095.
  line += "\xC3\xA9tail";  // é across the 4096th byte
  ASSERT_EQ(Add(line), 0);
  const std::vector<Hit> hits = Search("");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, std::string(4095, 'a'));
}

TEST_F(LineListTest, AnotherCatalogEndsTheList) {
  ASSERT_EQ(Add("one\n"), 0);
  TYRT_UseDefaultCatalog();
  EXPECT_EQ(Add("two\n"), -1);
  EXPECT_GT(TYRT_CatalogSize(), 1);
}

}  // namespace
}  // namespace tyrt_test
