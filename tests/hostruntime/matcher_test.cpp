// Ranking of the matcher, seen through whole searches.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

// The bands of the relevance tiers, as docs/host-runtime.md gives them.
enum class Tier {
  kNone,
  kTypo,
  kLooseAccents,
  kInWord,
  kSubsequence,
  kWordPrefix,
  kPrefix,
  kExact
};

Tier TierOf(double relevance) {
  if (relevance == 1.0) return Tier::kExact;
  if (relevance >= 0.85 && relevance < 0.95) return Tier::kPrefix;
  if (relevance >= 0.65 && relevance <= 0.75) return Tier::kWordPrefix;
  if (relevance >= 0.40 && relevance <= 0.49) return Tier::kSubsequence;
  if (relevance >= 0.30 && relevance < 0.40) return Tier::kInWord;
  if (relevance >= 0.20 && relevance < 0.30) return Tier::kLooseAccents;
  if (relevance >= 0.05 && relevance < 0.10) return Tier::kTypo;
  return Tier::kNone;
}

const char* Name(Tier tier) {
  switch (tier) {
    case Tier::kNone:
      return "none";
    case Tier::kTypo:
      return "typo";
    case Tier::kLooseAccents:
      return "loose accents";
    case Tier::kInWord:
      return "in word";
    case Tier::kSubsequence:
      return "subsequence";
    case Tier::kWordPrefix:
      return "word prefix";
    case Tier::kPrefix:
      return "prefix";
    case Tier::kExact:
      return "exact";
  }
  return "?";
}

constexpr std::string_view kRankingCatalog =
    "function | Any Random Ray | F/A | Array\n"
    "function | Build Array | F/A | Array\n"
    "function | Array Size | F/A | Array\n"
    "function | Array | F/A | Array\n"
    "function | Array Builder | F/A | Array\n"
    "function | Rebuild Index | F/A | Array\n"
    "function | Datei Öffnen | F/D | Datei\n"
    "function | Count Items | F/C | Misc | array, elements counter\n"
    "control | Knob | C/N | Numeric\n"
    "function | Straße Zeichnen | F/S | Misc\n"
    "function | 数组大小 | F/A | Array\n";

class MatcherTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadCatalogText(kRankingCatalog), ""); }
  void TearDown() override { TYRT_UseDefaultCatalog(); }

  // The tier in which `title` was delivered for `query`, kNone when it was not.
  static Tier TierFor(std::string_view query, std::string_view title) {
    for (const Hit& hit : Search(query)) {
      if (hit.title == title) {
        EXPECT_NE(TierOf(hit.relevance), Tier::kNone) << hit.relevance;
        return TierOf(hit.relevance);
      }
    }
    return Tier::kNone;
  }
};

TEST_F(MatcherTest, TiersOfQueries) {
  struct Case {
    std::string_view query;
    std::string_view title;
    Tier tier;
  } cases[] = {
      {"build array", "Build Array", Tier::kExact},
      {"BUILD ARRAY", "Build Array", Tier::kExact},
      {"  Build   Array ", "Build Array", Tier::kExact},
      {"bUiLd", "Build Array", Tier::kPrefix},
      {"build arr", "Build Array", Tier::kPrefix},
      {"bu ar", "Build Array", Tier::kWordPrefix},
      {"arr", "Build Array", Tier::kWordPrefix},
      {"array build", "Build Array", Tier::kWordPrefix},  // words in another order
      {"bldarr", "Build Array", Tier::kSubsequence},
      {"BLDARR", "Build Array", Tier::kSubsequence},
      {"ba", "Build Array", Tier::kSubsequence},       // initials
      {"arr bld", "Build Array", Tier::kSubsequence},  // abbreviations out of order
      {"BUILD-ARRAY", "Build Array", Tier::kWordPrefix},
      {"build", "Rebuild Index", Tier::kInWord},  // inside a word
      {"uild", "Build Array", Tier::kInWord},
      {"rray", "Array", Tier::kInWord},
      {"nob", "Knob", Tier::kInWord},
      {"bu bu", "Build Array", Tier::kNone},  // each query word needs a word of its own
      {"xyzzy", "Build Array", Tier::kNone},
      {"ÖFFNEN", "Datei Öffnen", Tier::kWordPrefix},  // folding beyond ASCII
      {"datei öff", "Datei Öffnen", Tier::kPrefix},
      {"offnen", "Datei Öffnen", Tier::kLooseAccents},  // accents matched loosely
      {"dätei", "Datei Öffnen", Tier::kLooseAccents},
      {"strasse", "Straße Zeichnen", Tier::kPrefix},  // full case folding
      {"STRASSE zeich", "Straße Zeichnen", Tier::kPrefix},
      {"大小", "数组大小", Tier::kWordPrefix},  // every character starts a word
      {"组", "数组大小", Tier::kWordPrefix},
      {"biuld array", "Build Array", Tier::kTypo},  // two letters swapped
      {"bulid array", "Build Array", Tier::kTypo},
      {"buld array", "Build Array", Tier::kSubsequence},  // a letter missing: a subsequence
      {"buiild array", "Build Array", Tier::kTypo},       // a letter too many
      {"bxild", "Build Array", Tier::kTypo},              // a wrong letter
      {"array bulid", "Build Array", Tier::kTypo},        // and out of order
      {"biu array", "Build Array", Tier::kNone},          // no typo in words under four letters
      {"biuld arary", "Build Array", Tier::kNone},        // one typo, not two
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(TierFor(c.query, c.title)), std::string(Name(c.tier)))
        << "query \"" << c.query << "\", title \"" << c.title << "\"";
  }
}

TEST_F(MatcherTest, ExactBeforePrefixBeforeWordPrefixBeforeSubsequence) {
  // The catalog lists them the other way round.
  EXPECT_EQ(Titles(Search("array")),
            (std::vector<std::string>{"Array", "Array Size", "Array Builder", "Build Array",
                                      "Any Random Ray"}));
  std::vector<Hit> hits = Search("array");
  for (size_t i = 1; i < hits.size(); ++i) {
    EXPECT_GE(hits[i - 1].relevance, hits[i].relevance);
  }
  for (const Hit& hit : hits) {
    EXPECT_GE(hit.relevance, 0.0);
    EXPECT_LE(hit.relevance, 1.0);
  }
}

TEST_F(MatcherTest, WordsInOrderRankAboveWordsOutOfOrder) {
  ASSERT_EQ(LoadCatalogText("function | Array Build | F | A\nfunction | Build Array | F | A\n"),
            "");
  EXPECT_EQ(Titles(Search("bu ar")), (std::vector<std::string>{"Build Array", "Array Build"}));
}

TEST_F(MatcherTest, RankingOrders) {
  // Each query, the titles it gives, best first; the catalog lists them in another order.
  ASSERT_EQ(LoadCatalogText("function | Disable Build Array | F | A\n"
                            "function | Build Array Response | F | A\n"
                            "function | Big Build Array | F | A\n"
                            "function | Build Array | F | A\n"
                            "function | Wait (ms) | F | A\n"
                            "function | Knob | F | A\n"
                            "function | Wait ms | F | A\n"
                            "function | Nobody | F | A\n"
                            "function | Offnen | F | A\n"
                            "function | Öffnen | F | A\n"),
            "");
  struct Case {
    std::string_view query;
    std::vector<std::string> titles;
  } cases[] = {
      // Equal scores: more of the title covered, then the shorter title, then catalog order.
      {"bld arr",
       {"Build Array", "Big Build Array", "Disable Build Array", "Build Array Response"}},
      {"wait", {"Wait ms", "Wait (ms)"}},
      // Letters inside a word rank below the same letters at a word's start.
      {"nob", {"Nobody", "Knob"}},
      // Exact accents above loose ones.
      {"öffnen", {"Öffnen", "Offnen"}},
      {"offnen", {"Offnen", "Öffnen"}},
      // A typo ranks below every match of the letters as typed.
      {"biuld array",
       {"Big Build Array", "Build Array", "Disable Build Array", "Build Array Response"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Titles(Search(c.query)), c.titles) << "query \"" << c.query << "\"";
  }
}

TEST_F(MatcherTest, TiesKeepCatalogOrder) {
  // Titles of one length score alike.
  ASSERT_EQ(LoadCatalogText("function | Zeta Wait | F | A\n"
                            "function | Beta Wait | F | A\n"
                            "function | Nota Wait | F | A\n"),
            "");
  std::vector<Hit> hits = Search("wait");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].relevance, hits[2].relevance);
  EXPECT_EQ(Titles(hits), (std::vector<std::string>{"Zeta Wait", "Beta Wait", "Nota Wait"}));
}

TEST_F(MatcherTest, NoMatchDeliversNothing) { EXPECT_TRUE(Search("qqq").empty()); }

// A catalog's texts beyond ASCII are folded one after another, each into the space the one before
// used: every title, long or short after long, must still be found exactly by itself, by the
// starts of its words, and without its accents.
TEST_F(MatcherTest, EachTitleBeyondAsciiOfACatalogIsFoundByItsWords) {
  struct Word {
    const char* text;
    const char* start;  // its first two characters
    const char* plain;  // without accents, folded
  };
  const Word words[] = {
      {"Öffnen", "Öf", "offnen"}, {"Größe", "Gr", "grosse"},   {"数组大小", "数组", "数组大小"},
      {"Ωmega", "Ωm", "ωmega"},   {"Straße", "St", "strasse"}, {"Fenêtre", "Fe", "fenetre"},
      {"Array", "Ar", "array"},   {"Łącze", "Łą", "lacze"},    {"ﬁle", "fi", "file"},
      {"Señal", "Se", "senal"},   {"DÉJÀ", "DÉ", "deja"},      {"ファイル", "ファ", "ファイル"},
  };
  std::string catalog;
  struct Title {
    std::string text, starts, plain;
  };
  std::vector<Title> titles;
  unsigned next = 7;
  for (int i = 0; i < 240; ++i) {
    Title title;
    // Two to five words, long and short in turn, and a number of its own.
    for (int w = 0; w < 2 + (i * 7) % 4; ++w) {
      next = next * 1103515245u + 12345u;
      const Word& word = words[(next >> 16) % std::size(words)];
      title.text += std::string(word.text) + " ";
      title.starts += std::string(word.start) + " ";
      title.plain += std::string(word.plain) + " ";
    }
    title.text += std::to_string(i);
    title.starts += std::to_string(i);
    title.plain += std::to_string(i);
    catalog += "function | " + title.text + " | F/L | Misc\n";
    titles.push_back(title);
  }
  ASSERT_EQ(LoadCatalogText(catalog), "");
  for (const Title& title : titles) {
    EXPECT_EQ(TierFor(title.text, title.text), Tier::kExact) << title.text;
    const Tier byStarts = TierFor(title.starts, title.text);
    EXPECT_TRUE(byStarts == Tier::kWordPrefix || byStarts == Tier::kPrefix)
        << title.text << " by \"" << title.starts << "\": " << Name(byStarts);
    EXPECT_NE(TierFor(title.plain, title.text), Tier::kNone) << title.text << " by " << title.plain;
  }
}

TEST_F(MatcherTest, KeywordsCountLessThanTheTitle) {
  SearchRequest request;
  request.text = u"array";
  request.optionA = 1;
  std::vector<Hit> hits = Search(request);
  // "Count Items" matches only through its keyword "array", exactly: below every title match
  // but the subsequence.
  EXPECT_EQ(Titles(hits),
            (std::vector<std::string>{"Array", "Array Size", "Array Builder", "Build Array",
                                      "Count Items", "Any Random Ray"}));
  EXPECT_DOUBLE_EQ(hits[4].relevance, 0.5);

  request.text = u"elem";
  hits = Search(request);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_LT(hits[0].relevance, 0.5);  // a keyword's word prefix
  EXPECT_GT(hits[0].relevance, 0.0);
}

}  // namespace
}  // namespace tyrt_test
