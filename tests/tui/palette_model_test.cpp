// The interactive palette's models, without a terminal: the query line's editing, the ranking
// of batches and the selection, and the matched characters mapped onto a title.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "palette/match_positions.h"
#include "palette/query_line.h"
#include "palette/ranked_hits.h"

namespace palette_search {
namespace {

class QueryLineTest : public ::testing::Test {
 protected:
  // Combining marks are told by wcwidth, which needs a UTF-8 locale, as the palette sets one.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

// Each case starts from `start` with the cursor at the end, applies `keys` and expects `text`
// with the cursor before `cursor` code points.
TEST_F(QueryLineTest, EditingKeys) {
  struct Case {
    const char* start;
    const char* keys;  // L R H E B D U W, or a character to insert after '+'
    const char* text;
    size_t cursor;
  };
  const Case cases[] = {
      {"array", "LLB", "aray", 2},
      {"array", "HD", "rray", 0},
      {"array", "LLU", "ay", 0},
      {"add array", "W", "add ", 4},
      {"add array  ", "W", "add ", 4},
      {"add array", "LLLW", "add ray", 4},
      {"", "BDLRW", "", 0},
      {"ab", "H+x", "xab", 1},
      // "e" and a combining acute: Left steps over both, Backspace removes the mark first.
      {"ae\xCC\x81", "L", "ae\xCC\x81", 1},
      {"ae\xCC\x81", "B", "ae", 2},
      {"ae\xCC\x81x", "LLD", "ax", 1},
      {"\xE5\x8A\xA0\xE7\xAE\x97", "B", "\xE5\x8A\xA0", 1},  // CJK: one code point each
  };
  for (const Case& c : cases) {
    QueryLine line;
    line.Set(c.start);
    for (const char* k = c.keys; *k != '\0'; ++k) {
      switch (*k) {
        case 'L':
          line.Left();
          break;
        case 'R':
          line.Right();
          break;
        case 'H':
          line.Home();
          break;
        case 'E':
          line.End();
          break;
        case 'B':
          line.Backspace();
          break;
        case 'D':
          line.Delete();
          break;
        case 'U':
          line.KillToStart();
          break;
        case 'W':
          line.DeleteWordBefore();
          break;
        case '+':
          line.Insert(static_cast<unsigned char>(*++k));
          break;
      }
    }
    EXPECT_EQ(line.Utf8(), c.text) << c.start << " / " << c.keys;
    EXPECT_EQ(line.cursor(), c.cursor) << c.start << " / " << c.keys;
  }
}

Hit MakeHit(const std::string& title, double score) {
  Hit hit;
  hit.score = score;
  hit.attributes.emplace_back("Title", title);
  return hit;
}

std::vector<std::string> Titles(const RankedHits& hits) {
  std::vector<std::string> titles;
  for (size_t i = 0; i < hits.size(); ++i) titles.push_back(*hits[i].Find("Title"));
  return titles;
}

TEST(RankedHitsTest, LaterBatchesAreRankedInAndEqualScoresKeepTheirArrivalOrder) {
  RankedHits hits;
  hits.Add({MakeHit("b", 0.5), MakeHit("c", 0.5)});
  hits.Add({MakeHit("a", 0.9), MakeHit("d", 0.5), MakeHit("e", 0.1)});
  hits.Add({MakeHit("nan", std::nan("")), MakeHit("top", 1.0)});
  EXPECT_EQ(Titles(hits), (std::vector<std::string>{"top", "a", "b", "c", "d", "e", "nan"}));
}

TEST(RankedHitsTest, TheSelectionFollowsTheChosenHitWhileBetterHitsArrive) {
  RankedHits hits;
  hits.Add({MakeHit("a", 0.9), MakeHit("b", 0.5)});
  EXPECT_EQ(hits.selected(), 0u);
  // Until the user moves, the top row is selected, whatever comes to the top.
  hits.Add({MakeHit("top", 1.0)});
  EXPECT_EQ(*hits[hits.selected()].Find("Title"), "top");
  hits.Move(2);
  EXPECT_EQ(*hits[hits.selected()].Find("Title"), "b");
  hits.Add({MakeHit("better", 0.95), MakeHit("worse", 0.2)});
  EXPECT_EQ(*hits[hits.selected()].Find("Title"), "b");
  hits.Move(100);
  EXPECT_EQ(*hits[hits.selected()].Find("Title"), "worse");
  hits.Move(-100);
  EXPECT_EQ(hits.selected(), 0u);
  hits.Clear();
  EXPECT_EQ(hits.selected(), 0u);
  hits.Move(1);  // no hits: nothing to move
  EXPECT_EQ(hits.size(), 0u);
}

TEST(RankedHitsTest, TheListScrollsOnlyAsFarAsTheSelectionNeeds) {
  RankedHits hits;
  std::vector<Hit> batch;
  for (int i = 0; i < 10; ++i) batch.push_back(MakeHit(std::to_string(i), 1.0 - i * 0.01));
  hits.Add(batch);
  EXPECT_EQ(hits.FirstVisible(0, 4), 0u);
  hits.Move(5);
  EXPECT_EQ(hits.FirstVisible(0, 4), 2u);  // row 5 is the last in view
  hits.Move(-2);
  EXPECT_EQ(hits.FirstVisible(2, 4), 2u);  // still in view: no scrolling
  hits.Move(-3);
  EXPECT_EQ(hits.FirstVisible(2, 4), 0u);
  // A taller window shows as many hits as it can.
  EXPECT_EQ(hits.FirstVisible(8, 6), 0u);
  EXPECT_EQ(hits.FirstVisible(0, 0), 0u);
}

// A matcher that reports the UTF-16 positions it is given in `kPositions`.
std::vector<uint32_t> kPositions;
int32_t FixedMatch(const char16_t*, const char16_t*, int32_t, uint32_t* positions,
                   int32_t capacity) {
  for (size_t i = 0; i < kPositions.size() && static_cast<int32_t>(i) < capacity; ++i) {
    positions[i] = kPositions[i];
  }
  return static_cast<int32_t>(kPositions.size());
}

TEST(MatchedCodePointsTest, UtfSixteenPositionsMarkTheirCodePoints) {
  // "A😀b": the emoji is two UTF-16 units (1, 2) and one code point (1); "b" is unit 3.
  kPositions = {0, 2, 3};
  EXPECT_EQ(MatchedCodePoints(&FixedMatch, "x",
                              "A\xF0\x9F\x98\x80"
                              "b",
                              false),
            (std::vector<bool>{true, true, true}));
  kPositions = {3};
  EXPECT_EQ(MatchedCodePoints(&FixedMatch, "x",
                              "A\xF0\x9F\x98\x80"
                              "b",
                              false),
            (std::vector<bool>{false, false, true}));
  // Positions past the title, and more positions than the title has units, are ignored.
  kPositions = {1, 7, 9, 11};
  EXPECT_EQ(MatchedCodePoints(&FixedMatch, "x", "ab", false), (std::vector<bool>{false, true}));
  EXPECT_EQ(MatchedCodePoints(nullptr, "x", "ab", false), (std::vector<bool>{false, false}));
  EXPECT_EQ(MatchedCodePoints(&FixedMatch, "x", "", false), std::vector<bool>{});
}

}  // namespace
}  // namespace palette_search
