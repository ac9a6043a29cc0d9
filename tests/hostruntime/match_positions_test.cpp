// TYRT_MatchPositions: which characters of a title the query's match covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

std::vector<uint32_t> Positions(std::string_view text, std::string_view title,
                                int32_t wholeWords = 0) {
  const std::u16string text16 = Utf16(text);
  const std::u16string title16 = Utf16(title);
  uint32_t positions[64];
  const int32_t count =
      TYRT_MatchPositions(text16.c_str(), title16.c_str(), wholeWords, positions, 64);
  EXPECT_GE(count, 0);
  EXPECT_LE(count, 64);
  return std::vector<uint32_t>(positions, positions + std::max(count, 0));
}

TEST(MatchPositionsTest, PositionsOfTheRankingMatch) {
  struct Case {
    std::string_view text;
    std::string_view title;
    std::vector<uint32_t> positions;
  } cases[] = {
      {"build array", "Build Array", {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},  // blanks left out
      {"bui", "Build Array", {0, 1, 2}},
      {"arr bu", "Build Array", {0, 1, 6, 7, 8}},  // words out of order
      {"bldarr", "Build Array", {0, 3, 4, 6, 7, 8}},
      {"öff", "Datei Öffnen", {6, 7, 8}},
      {"OFFNEN", "Datei Öffnen", {6, 7, 8, 9, 10, 11}},  // accents matched loosely
      {"strasse", "Straße", {0, 1, 2, 3, 4, 5}},  // "ß" matches "ss" and is one position
      {"nob", "Knob", {1, 2, 3}},
      {"biuld arr", "Build Array", {0, 1, 2, 3, 4, 6, 7, 8}},  // with a typo
      // The positions of the match that ranks the title, where another form matches too: the
      // typo form over letters scattered over "Big" and "Build"...
      {"biuld array", "Big Build Array", {4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      // ... the accent-free word over the initials of the words after it...
      {"godel", "Gödel Graph Of Data Edge List", {0, 1, 2, 3, 4}},
      // ... initials on every word start over letters bunched in one word...
      {"rmfh", "Run Macro From History", {0, 4, 10, 15}},
      {"rmfh", "RAM Fill Hex", {0, 2, 4, 9}},
      // ... and the whole word with a typo.
      {"cahce", "Clear Cache", {6, 7, 8, 9, 10}},
      {"大小", "数组大小", {2, 3}},
      {"xyz", "Build Array", {}},
      {"", "Build Array", {}},
      {"   ", "Build Array", {}},
      {"𝐀b", "x 𝐀bc", {2, 4}},  // a character outside the BMP takes two code units
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Positions(c.text, c.title), c.positions)
        << "text \"" << c.text << "\", title \"" << c.title << "\"";
  }
}

// The positions make the same choice as the search: a title has positions exactly when the
// search delivers it, whatever form matched it.
TEST(MatchPositionsTest, ATitleHasPositionsExactlyWhenTheSearchDeliversIt) {
  const std::vector<std::string> titles = {
      "Build Array", "Big Build Array", "Gödel Numbering", "Graph Of Data Edge List",
      "Clear Cache", "Catch Clear Exceptions", "Run Macro From History", "RAM Fill Hex",
      "Knob", "Straße Zeichnen", "数组大小", "A parser for tRNAscan-SE output"};
  std::string catalog;
  for (const std::string& title : titles) catalog += "function | " + title + " | F | A\n";
  ASSERT_EQ(LoadCatalogText(catalog), "");
  for (const char* query : {"biuld array", "godel", "cahce", "rmfh", "nob", "strase", "bld arr",
                            "大小", "trnbs", "gödel", "xyzzy", "arr bld"}) {
    std::vector<std::string> delivered = Titles(Search(query));
    for (const std::string& title : titles) {
      const bool found = std::find(delivered.begin(), delivered.end(), title) != delivered.end();
      EXPECT_EQ(!Positions(query, title).empty(), found) << query << " in " << title;
    }
  }
  TYRT_UseDefaultCatalog();
}

TEST(MatchPositionsTest, WholeWordsFollowOptionB) {
  EXPECT_EQ(Positions("arr", "Build Array", 1), std::vector<uint32_t>{});
  EXPECT_EQ(Positions("array", "Build Array", 1), (std::vector<uint32_t>{6, 7, 8, 9, 10}));
  // Whole words take typos too: a letter missing, which is otherwise a subsequence.
  EXPECT_EQ(Positions("buld array", "Build Array", 1),
            (std::vector<uint32_t>{0, 1, 2, 3, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Positions("bld array", "Build Array", 1), std::vector<uint32_t>{});
}

TEST(MatchPositionsTest, CountBeyondCapacityAndBadArguments) {
  uint32_t positions[2] = {99, 99};
  EXPECT_EQ(TYRT_MatchPositions(u"build", u"Build Array", 0, positions, 2), 5);
  EXPECT_EQ(positions[0], 0u);
  EXPECT_EQ(positions[1], 1u);
  EXPECT_EQ(TYRT_MatchPositions(u"build", u"Build Array", 0, nullptr, 0), 5);
  EXPECT_EQ(TYRT_MatchPositions(nullptr, u"Build Array", 0, positions, 2), 0);
  EXPECT_EQ(TYRT_MatchPositions(u"build", nullptr, 0, positions, 2), -1);
  EXPECT_EQ(TYRT_MatchPositions(u"build", u"Build Array", 0, nullptr, 2), -1);
}

}  // namespace
}  // namespace tyrt_test
