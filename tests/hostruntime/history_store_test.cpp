// The history's weights over time, its bound, and its file's text: what is read back, and
// every kind of text that is refused.
#include "history_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tyrt {
namespace {

// Times here are int64_t milliseconds, and the cast on the first factor matters: 1700000000 * 1000
// overflows a 32-bit int. The tests pass fixed times in, so decay never depends on when they run.
constexpr int64_t kDay = int64_t{24} * 3600 * 1000;
constexpr int64_t kStart = int64_t{1700000000} * 1000;

TEST(HistoryStore, AChoiceHalvesEveryHalfLifeAndRepeatsAddUp) {
  History history;
  history.Add(1, "Add", "F/Numeric", "ad", kStart);
  ASSERT_EQ(history.choices.size(), 1u);
  EXPECT_DOUBLE_EQ(WeightAt(history.choices[0], kStart), 1.0);
  // The weight is worked out for the moment asked about, so one stored choice answers for both
  // times without another Add.
  EXPECT_DOUBLE_EQ(WeightAt(history.choices[0], kStart + kHalfLifeMs), 0.5);
  // The same entry for the same query is one pair: its weight then was 0.5, now 1.5.
  history.Add(1, "Add", "F/Numeric", "ad", kStart + kHalfLifeMs);
  ASSERT_EQ(history.choices.size(), 1u);
  EXPECT_DOUBLE_EQ(WeightAt(history.choices[0], kStart + kHalfLifeMs), 1.5);
  // Another query or another location is a pair of its own.
  history.Add(1, "Add", "F/Numeric", "add", kStart + kHalfLifeMs);
  // Same title and query as the first pair, so only the location can keep it apart. With the "add"
  // query that makes three pairs.
  history.Add(1, "Add", "F/Favorites", "ad", kStart + kHalfLifeMs);
  EXPECT_EQ(history.choices.size(), 3u);
}

TEST(HistoryStore, StampsStayUniqueAndIncreasingWhenTheClockStandsOrGoesBack) {
  History history;
  history.Add(0, "A", "L", "a", kStart);
  history.Add(0, "B", "L", "b", kStart);
  // The clock is a whole day behind here, yet this stamp must still come after B's. Comparing
  // neighbours is enough to prove all three distinct and in order.
  history.Add(0, "C", "L", "c", kStart - kDay);
  ASSERT_EQ(history.choices.size(), 3u);
  EXPECT_LT(history.choices[0].stamp, history.choices[1].stamp);
  EXPECT_LT(history.choices[1].stamp, history.choices[2].stamp);
}

TEST(HistoryStore, OldChoicesAgeOutAndTheLightestGoBeyondTheBound) {
  History history;
  history.Add(0, "Old", "L", "o", kStart);
  // Nine half-lives later the old choice weighs less than kForgottenWeight.
  history.Add(0, "New", "L", "n", kStart + 9 * kHalfLifeMs);
  // One choice halved nine times weighs 1/512, about 0.002. Adding the new choice is what drops
  // it, as nothing else runs in between.
  ASSERT_EQ(history.choices.size(), 1u);
  EXPECT_EQ(history.choices[0].title, "New");

  History full;
  // Two choices give the favourite a weight of about 2. It outweighs a fresh one-off a day later
  // only while kHalfLifeMs is longer than a day.
  full.Add(0, "Favourite", "L", "f", kStart);
  full.Add(0, "Favourite", "L", "f", kStart);
  for (size_t i = 0; i < kMaxChoices; ++i) {
    // The titles differ, so each is a pair of its own: with the favourite that makes kMaxChoices +
    // 1, and exactly one has to go. All are added at the same time, but stamps still increase,
    // which makes Entry 0 the oldest of them.
    full.Add(0, "Entry " + std::to_string(i), "L", "e", kStart + kDay);
  }
  EXPECT_EQ(full.choices.size(), kMaxChoices);
  // The first one-off choice went; the favourite, chosen twice, stayed.
  bool favourite = false, first = false;
  // Scans the whole list, so the test doesn't depend on where the survivors stand.
  for (const Choice& c : full.choices) {
    favourite |= c.title == "Favourite";
    first |= c.title == "Entry 0";
  }
  EXPECT_TRUE(favourite);
  EXPECT_FALSE(first);
}

TEST(HistoryStore, TheFileTextReadsBackWithEveryCharacter) {
  History history;
  // Tab separates fields, newline ends a row and backslash starts an escape, so each would break
  // the row if written as it is.
  history.Add(0, "Tab\there\\ and\nline", "Ünïcødé/路径", "tab h", kStart);
  history.Add(1, "Add", "F/Numeric", "", kStart + 1);
  History back;
  std::string reason;
  ASSERT_TRUE(ParseHistory(FormatHistory(history), back, reason)) << reason;
  ASSERT_EQ(back.choices.size(), 2u);
  EXPECT_EQ(back.choices[0].title, "Tab\there\\ and\nline");
  EXPECT_EQ(back.choices[0].location, "Ünïcødé/路径");
  EXPECT_EQ(back.choices[0].query, "tab h");
  EXPECT_EQ(back.choices[1].kind, 1);
  EXPECT_EQ(back.choices[1].query, "");
  // The latest stamp comes back with the rows, here that of the second choice.
  EXPECT_EQ(back.lastStamp, kStart + 1);
  // Formatting again also compares what isn't checked field by field above, such as the weights.
  EXPECT_EQ(FormatHistory(back), FormatHistory(history));
}

TEST(HistoryStore, TextsThatHoldNoHistoryAreRefusedWithTheirReason) {
  History one;
  one.Add(0, "Knob", "C/Numeric", "kn", kStart);
  // Three lines: the header, one row and "end 1", the count of rows. Cutting 12 bytes removes the
  // 6 of the end line and 6 more from the row, leaving its location as "C/Nu".
  const std::string good = FormatHistory(one);
  const std::string header = "palette-search history 1\n";
  // Fields in file order are stamp, weight, kind, query, title and location, so the query precedes
  // the title, unlike in Add. The stamp is kStart written out.
  const std::string row = "1700000000000\t1\tc\tkn\tKnob\tC/Numeric\n";
  // The reason is compared whole, so each case also pins which kind of refusal it gets. An end
  // line whose count doesn't match the rows, or that lacks its newline, counts as cut short, not
  // corrupt.
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a palette-search history file"},
      {"foreign", "\x89PNG\r\n\x1a\n", "not a palette-search history file"},
      {"a catalog", "control | Knob | C/Numeric | Numeric\n", "not a palette-search history file"},
      {"a later version", "palette-search history 2\n" + row + "end 1\n",
       "a history of another version of palette-search"},
      {"header only", header, "cut short (truncated)"},
      {"cut in a row", good.substr(0, good.size() - 12), "cut short (truncated)"},
      {"cut before the end", header + row, "cut short (truncated)"},
      {"cut in the end line", good.substr(0, good.size() - 1), "cut short (truncated)"},
      {"a row lost", header + "end 1\n", "cut short (truncated)"},
      {"after the end", good + row, "corrupt at line 3"},
      {"a field missing", header + "1700000000000\t1\tc\tkn\tKnob\nend 1\n", "corrupt at line 2"},
      {"a field too many", header + "1\t1\tc\tkn\tKnob\tL\tx\nend 1\n", "corrupt at line 2"},
      {"unknown kind", header + "1\t1\tx\tkn\tKnob\tL\nend 1\n", "corrupt at line 2"},
      {"bad stamp", header + "-1\t1\tc\tkn\tKnob\tL\nend 1\n", "corrupt at line 2"},
      {"bad weight", header + "1\tnan\tc\tkn\tKnob\tL\nend 1\n", "corrupt at line 2"},
      {"zero weight", header + "1\t0\tc\tkn\tKnob\tL\nend 1\n", "corrupt at line 2"},
      {"bad escape", header + "1\t1\tc\tk\\q\tKnob\tL\nend 1\n", "corrupt at line 2"},
      {"empty title", header + "1\t1\tc\tkn\t\tL\nend 1\n", "corrupt at line 2"},
      {"bad UTF-8", header + "1\t1\tc\tkn\tKn\xC3\tL\nend 1\n", "corrupt at line 2"},
      {"NUL bytes", std::string(64, '\0'), "not a palette-search history file"},
  };
  for (const Case& c : cases) {
    History history;
    // Gives the parser something to clear: without this entry, the check for empty choices would
    // pass even if a refusal left the history untouched.
    history.Add(0, "Stale", "L", "s", kStart);
    std::string reason;
    EXPECT_FALSE(ParseHistory(c.text, history, reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_TRUE(history.choices.empty()) << c.name;
  }
}

}  // namespace
}  // namespace tyrt
