// The matcher called directly: a plain ASCII title read in place scores as its folded form does,
// and each kind of match lands in its band of scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folded_text.h"
#include "matcher.h"

namespace tyrt {
namespace {

// Both ends are inclusive, so equal ends demand one exact score: {0.0, 0.0} means no match at all.
struct Band {
  double low, high;
};

struct Scores {
  MatchResult ascii, wide;
};

Scores ScoresOf(const std::u16string& query, const std::string& title, bool typo) {
  const QueryForm form(FoldText(query));
  Scorer scorer(form);
  // Copies each byte into one UTF-16 unit, which gives the same text only while titles are plain
  // ASCII.
  const std::u16string wideTitle(title.begin(), title.end());
  const std::u32string packed = PackClasses(FoldText(wideTitle));
  // Both views are built from pointers into `title` and `packed`, so those strings must outlive
  // the scoring below.
  const AsciiText ascii{reinterpret_cast<const unsigned char*>(title.data()), title.size()};
  const WideText wide{packed.data(), packed.size()};
  // Braced initialisers run left to right: the one scorer takes the title in place first, then the
  // folded one.
  if (typo) return {scorer.Typo(ascii, false, nullptr), scorer.Typo(wide, false, nullptr)};
  return {scorer.Match(ascii, false, nullptr), scorer.Match(wide, false, nullptr)};
}

TEST(Matcher, EachKindOfMatchScoresInItsBandAlikeInPlaceAndFolded) {
  struct Case {
    const char16_t* query;
    const char* title;
    // Picks Typo over Match; only "biuld array", with two letters of "build" swapped, sets it.
    bool typo;
    Band band;
  };
  const Case kCases[] = {
      {u"build array", "Build Array", false, {kExactScore, kExactScore}},
      {u"bld arr", "Build Array", false, {kScatteredLow, kScatteredHigh}},  // abbreviations
      {u"arr", "Build Array", false, {kWordLow, kWordHigh}},
      {u"array build", "Build Array", false, {kWordLow, kWordHigh}},
      {u"ba", "Build Array", false, {kScatteredLow, kScatteredHigh}},  // initials
      {u"rray", "Build Array", false, {kScatteredLow, kScatteredHigh}},
      {u"biuld array", "Build Array", true, {kTypoLow, kTypoCeiling}},
      {u"zzz", "Build Array", false, {0.0, 0.0}},
  };
  for (const Case& c : kCases) {
    const Scores scores = ScoresOf(c.query, c.title, c.typo);
    // Compared without tolerance; this equality also lets the band checks below look at the ASCII
    // score alone.
    EXPECT_EQ(scores.ascii.score, scores.wide.score) << c.title;
    EXPECT_EQ(scores.ascii.coverage, scores.wide.coverage) << c.title;
    // Narrowed only to be printed when a check fails, which suits the ASCII queries above.
    const std::string query(c.query, c.query + std::char_traits<char16_t>::length(c.query));
    EXPECT_GE(scores.ascii.score, c.band.low) << query << " " << scores.ascii.score;
    EXPECT_LE(scores.ascii.score, c.band.high) << query << " " << scores.ascii.score;
  }
}

}  // namespace
}  // namespace tyrt
