// Ranking of the matcher, seen through whole searches.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

// The kinds of match and the range of scores each may take, as docs/host-runtime.md gives
// them. The ranges overlap: a score alone does not tell the kind.
enum class Kind { kNone, kExact, kWord, kAccentFree, kTypo, kPrefixTypo, kScattered };

struct Range {
  double low, high;
};

Range RangeOf(Kind kind) {
  switch (kind) {
    case Kind::kNone:
      return {0.0, 0.0};
    case Kind::kExact:
      return {1.0, 1.0};
    case Kind::kWord:
      return {0.62, 0.933};
    case Kind::kAccentFree:  // any match as typed, 0.02 less (0.10 for marks typed)
      return {0.10, 0.98};
    case Kind::kTypo:
      return {0.50, 0.61};
    case Kind::kPrefixTypo:
      return {0.25, 0.36};
    case Kind::kScattered:
      return {0.20, 0.49};
  }
  return {0.0, 0.0};
}

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kNone:
      return "none";
    case Kind::kExact:
      return "exact";
    case Kind::kWord:
      return "word";
    case Kind::kAccentFree:
      return "accent-free";
    case Kind::kTypo:
      return "typo";
    case Kind::kPrefixTypo:
      return "typo of a word's start";
    case Kind::kScattered:
      return "scattered";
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

  // The relevance with which `title` was delivered for `query`, 0 when it was not.
  static double RelevanceOf(std::string_view query, std::string_view title) {
    for (const Hit& hit : Search(query)) {
      if (hit.title == title) return hit.relevance;
    }
    return 0.0;
  }

  // Whether `title` was delivered for `query` with a relevance that `kind` may take.
  static testing::AssertionResult MatchesAs(std::string_view query, std::string_view title,
                                            Kind kind) {
    const double relevance = RelevanceOf(query, title);
    const Range range = RangeOf(kind);
    if ((kind == Kind::kNone) == (relevance == 0.0) && relevance >= range.low - 1e-9 &&
        relevance <= range.high + 1e-9) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "query \"" << query << "\", title \"" << title
                                       << "\": relevance " << relevance << ", not " << Name(kind);
  }
};

TEST_F(MatcherTest, KindsOfQueries) {
  struct Case {
    std::string_view query;
    std::string_view title;
    Kind kind;
  } cases[] = {
      {"build array", "Build Array", Kind::kExact},
      {"BUILD ARRAY", "Build Array", Kind::kExact},
      {"  Build   Array ", "Build Array", Kind::kExact},
      {"bUiLd", "Build Array", Kind::kWord},
      {"build arr", "Build Array", Kind::kWord},
      {"bu ar", "Build Array", Kind::kWord},
      {"arr", "Build Array", Kind::kWord},
      {"array build", "Build Array", Kind::kWord},  // words in another order
      {"bldarr", "Build Array", Kind::kScattered},
      {"BLDARR", "Build Array", Kind::kScattered},
      {"ba", "Build Array", Kind::kScattered},       // initials
      {"arr bld", "Build Array", Kind::kScattered},  // abbreviations out of order
      {"BUILD-ARRAY", "Build Array", Kind::kWord},
      {"build", "Rebuild Index", Kind::kScattered},  // inside a word
      {"uil", "Build Array", Kind::kScattered},
      {"rra", "Array", Kind::kScattered},
      {"rray", "Array", Kind::kTypo},  // a word without its first letter: a typo of the word
      {"nob", "Knob", Kind::kScattered},
      {"bu bu", "Build Array", Kind::kNone},  // each query word needs a word of its own
      {"xyzzy", "Build Array", Kind::kNone},
      {"ÖFFNEN", "Datei Öffnen", Kind::kWord},  // folding beyond ASCII
      {"datei öff", "Datei Öffnen", Kind::kWord},
      {"offnen", "Datei Öffnen", Kind::kAccentFree},  // accents matched loosely
      {"dätei", "Datei Öffnen", Kind::kAccentFree},
      {"strasse", "Straße Zeichnen", Kind::kWord},  // full case folding
      {"STRASSE zeich", "Straße Zeichnen", Kind::kWord},
      {"大小", "数组大小", Kind::kWord},  // every character starts a word
      {"组", "数组大小", Kind::kWord},
      {"biuld array", "Build Array", Kind::kTypo},  // two letters swapped
      {"bulid array", "Build Array", Kind::kTypo},
      {"buld array", "Build Array", Kind::kTypo},      // a letter missing
      {"buiild array", "Build Array", Kind::kTypo},    // a letter too many
      {"bxild", "Build Array", Kind::kTypo},           // a wrong letter
      {"bxil arr", "Build Array", Kind::kPrefixTypo},  // a typo in a word's start only
      {"array bulid", "Build Array", Kind::kTypo},     // and out of order
      {"biu array", "Build Array", Kind::kNone},       // no typo in words under four letters
      {"biuld arary", "Build Array", Kind::kNone},     // one typo, not two
  };
  for (const Case& c : cases) EXPECT_TRUE(MatchesAs(c.query, c.title, c.kind));
}

// The examples and the orders that matter, each on a catalog that lists the titles in
// another order than the one expected.
TEST_F(MatcherTest, OrdersThatMatter) {
  struct Case {
    std::string_view query;
    std::vector<std::string> titles;  // best first: the catalog, and the order expected
  } cases[] = {
      // The accent-free form of a strong match ranks with it, above scattered letters.
      {"godel", {"Gödel Numbering", "Graph Of Data Edge List"}},
      {"zurich", {"Zürich Time Zone", "Zoom Under Render In Canvas Host"}},
      // ... and just below the same match as typed.
      {"zurich", {"Zurich Time Zone", "Zürich Time Zone"}},
      // Marks that the query has and the title lacks cost more than marks left out.
      {"cô pr", {"Focus sur le premier côté", "Copilot Pro"}},
      // Initials on every word start beat letters bunched in one or two words.
      {"rmfh", {"Run Macro From History", "RAM Fill Hex"}},
      {"tcp", {"TCP Open", "Text Cursor Position", "Tic Cap"}},
      // A one-typo whole word ranks with the word matches, above scattered matches...
      {"cahce", {"Clear Cache", "Catch Clear Exceptions", "Chart Archive Checker"}},
      // ... but below the words as typed, a whole word or a word's start.
      {"form", {"Form Builder", "Format Text", "From Archive", "Fill Or Rename Map"}},
      // A typo in a word's start only is a guess among the scattered matches.
      {"trnbs", {"Transaction Base Class", "A parser for tRNAscan-SE output"}},
      // A whole word beats a title that starts inside a longer word.
      {"save", {"Quick Save", "Saved Searches"}},
      // Three letters equal a short word by chance ("tap" of TAP, "tab" of Tab): they count as
      // a word's start, and the shorter title comes first.
      {"tab", {"New Tab", "Tab Close", "Tableau Export", "Text And Blur"}},
      {"tap", {"st - SCSI tape device", "TAP::Parser - Parse TAP output"}},
      // Between long titles, the shorter first, though the longer starts with the letters.
      {"scen",
       {"clear_scene - Initializes a scene. Allegro game programming library.",
        "scene_polygon3d - Puts a polygon in the scene rendering list. Allegro game programming "
        "library."}},
      // The start of a longer first word is worth no more than another word's start: of the
      // titles the letters start a word of, the shorter first.
      {"ände", {"Symbol ändern", "Änderungen anzeigen"}},
      // A scattered match that starts at a word's start beats one that starts inside a word.
      {"gstacc", {"Gestisci account", "Esegui debug stack di chiamate"}},
      // Scattered matches of equal score, coverage and length: the one that starts earlier.
      {"octstr", {"Octal String To Number", "Number To Octal String"}},
  };
  for (const Case& c : cases) {
    std::string catalog;
    for (auto it = c.titles.rbegin(); it != c.titles.rend(); ++it) {
      catalog += "function | " + *it + " | F | A\n";
    }
    ASSERT_EQ(LoadCatalogText(catalog), "");
    EXPECT_EQ(Titles(Search(c.query)), c.titles) << "query \"" << c.query << "\"";
  }
}

// The first entry delivered is the best one whatever the caller takes afterwards: the typo form
// is scored with the others, not only once they run out.
TEST_F(MatcherTest, FirstEntryIsTheBestOfEveryForm) {
  ASSERT_EQ(LoadCatalogText("function | Catch Clear Exceptions | F | A\n"
                            "function | Chart Archive Checker | F | A\n"
                            "function | Clear Cache | F | A\n"),
            "");
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_EQ(PaletteSearchSetQuery(search, u"cahce", kControlAndFunction, 0, 0, 1), 0);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  ASSERT_EQ(more, 1);
  EXPECT_EQ(Utf8(info->title), "Clear Cache");
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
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
      // A typo ranks with the words it resembles, above the scattered "bi" of "Big" and "uld"
      // of "Build"; the word score orders the typo matches, coverage first.
      {"biuld array",
       {"Build Array", "Big Build Array", "Build Array Response", "Disable Build Array"}},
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
    EXPECT_TRUE(MatchesAs(title.text, title.text, Kind::kExact));
    EXPECT_TRUE(MatchesAs(title.starts, title.text, Kind::kWord));
    EXPECT_GT(RelevanceOf(title.plain, title.text), 0.0) << title.text << " by " << title.plain;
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
