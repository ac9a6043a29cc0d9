// The six palette-search functions: kinds, options, duplicates, records and misuse.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_search_client.h"

namespace tyrt_test {
namespace {

// One hide line and seven entries, as kind, title, location, category and optional keywords. Four
// entries are titled "Add": two visible functions, one control and one function in the hidden
// category. Expected orders and counts below depend on these lines and their order.
constexpr std::string_view kCatalog =
    "hide | Secret\n"
    "control | Add Button | C/Buttons | Buttons | plus\n"
    "function | Add | F/Numeric | Numeric | summation\n"
    "function | Add Array Elements | F/Array | Array | sum\n"
    "function | Add | F/Favorites | Numeric | sum\n"
    "control | Add | C/Odd | Buttons\n"
    "function | Add | F/Secret | Secret\n"
    "function | Hidden Helper | F/Secret | Secret\n";

// Loading replaces the catalog that new queries in this process use, so TearDown puts the default
// one back for whatever test runs next. A test may load a catalog of its own over this one.
class HostSearchTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadCatalogText(kCatalog), ""); }
  void TearDown() override { TYRT_UseDefaultCatalog(); }

  // Locations identify the hits, since several entries share the title "Add".
  static std::vector<std::string> Locations(const std::vector<Hit>& hits) {
    std::vector<std::string> locations;
    for (const Hit& hit : hits) locations.push_back(hit.location);
    return locations;
  }
};

// Exact titles come first, in catalog order, then the longer ones: "Add Button" stands before
// "Add" in the catalog but is delivered after it. F/Secret is absent because the request filters
// hidden categories by default.
TEST_F(HostSearchTest, KindSelectsControlsFunctionsOrBoth) {
  struct Case {
    int32_t kind;
    std::vector<std::string> locations;
  } cases[] = {
      {kControl, {"C/Odd", "C/Buttons"}},
      {kFunction, {"F/Numeric", "F/Favorites", "F/Array"}},
      {kControlAndFunction, {"F/Numeric", "F/Favorites", "C/Odd", "C/Buttons", "F/Array"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Locations(Search("add", c.kind)), c.locations) << "kind " << c.kind;
  }
}

TEST_F(HostSearchTest, OtherKindsAreRefused) {
  void* search = PaletteSearchNew(nullptr, 2);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  for (int32_t kind : {3, -1, 100}) {
    // A valid query comes first in each round, so that the refused one has an enumeration to end.
    ASSERT_EQ(PaletteSearchSetQuery(search, u"add", kControl, 0, 0, 1), 0);
    EXPECT_NE(PaletteSearchSetQuery(search, u"add", kind, 0, 0, 1), 0) << kind;
    // The refused query also ends the one before: nothing is delivered.
    int32_t more = 1;
    EXPECT_NE(PaletteSearchGetNext(search, info, 1, &more), 0);
    EXPECT_EQ(more, 0);
  }
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
}

TEST_F(HostSearchTest, NamesakesAreFlaggedAndWithoutDuplicatesOnlyTheFirstComes) {
  SearchRequest request;
  request.text = u"add";
  request.kind = kFunction;
  std::vector<Hit> hits = Search(request);
  ASSERT_EQ(Locations(hits), (std::vector<std::string>{"F/Numeric", "F/Favorites", "F/Array"}));
  EXPECT_EQ(hits[0].isDuplicateName, "true");
  EXPECT_EQ(hits[1].isDuplicateName, "true");
  EXPECT_EQ(hits[2].isDuplicateName, "false");

  request.includeDuplicates = 0;
  hits = Search(request);
  ASSERT_EQ(Locations(hits), (std::vector<std::string>{"F/Numeric", "F/Array"}));
  // The flag tells of namesakes in the catalog, not in the delivery: it stays "true" although
  // F/Favorites is now left out.
  EXPECT_EQ(hits[0].isDuplicateName, "true");
}

// Both kinds are searched at once, so the two functions titled "Add" are delivered beside the
// control and still do not count as its namesakes.
TEST_F(HostSearchTest, NamesakesOfAnotherKindAreNotDuplicates) {
  // The control "Add" has no other control of that title.
  for (const Hit& hit : Search("add", kControlAndFunction)) {
    if (hit.location == "C/Odd") {
      EXPECT_EQ(hit.isDuplicateName, "false");
    }
  }
}

TEST_F(HostSearchTest, WithoutDuplicatesTheFirstInDeliveryOrderComes) {
  // Through the keyword "sum" the favourite ranks above the catalog's earlier "Add" (and,
  // with the shorter title, above "Add Array Elements").
  SearchRequest request;
  request.text = u"sum";
  request.kind = kFunction;
  request.optionA = 1;
  request.includeDuplicates = 0;
  // F/Numeric has the keyword "summation", which "sum" only begins, while F/Favorites has "sum"
  // itself. The better match comes first and is the one kept of the two namesakes.
  EXPECT_EQ(Locations(Search(request)), (std::vector<std::string>{"F/Favorites", "F/Array"}));
}

TEST_F(HostSearchTest, FilterCategoryHidesHiddenCategoriesUnlessZero) {
  struct Case {
    int32_t filterCategory;
    bool hidden;
  } cases[] = {{1, true}, {-1, true}, {0, false}};
  // The value -1 filters as 1 does; 0 alone shows the hidden category.
  for (const Case& c : cases) {
    SearchRequest request;
    request.kind = kFunction;
    request.filterCategory = c.filterCategory;
    request.text = u"add";
    std::vector<Hit> hits = Search(request);
    const bool hasSecret = std::any_of(hits.begin(), hits.end(),
                                       [](const Hit& hit) { return hit.category == "Secret"; });
    EXPECT_EQ(hasSecret, !c.hidden) << "filterCategory " << c.filterCategory;
    // A hidden namesake makes the others duplicates only when it is shown.
    EXPECT_EQ(hits[0].isDuplicateName, "true");
    request.text = u"hidden helper";
    EXPECT_EQ(Search(request).size(), c.hidden ? 0u : 1u);
  }
}

// With the filter on, one visible "Wait" is left and counts as unique. With filterCategory 0 the
// entry in Secret is delivered too, and the same first hit becomes a duplicate.
TEST_F(HostSearchTest, HiddenNamesakeDoesNotMakeADuplicate) {
  ASSERT_EQ(LoadCatalogText("hide | Secret\n"
                            "function | Wait | F/Timing | Timing\n"
                            "function | Wait | F/Secret | Secret\n"),
            "");
  SearchRequest request;
  request.text = u"wait";
  EXPECT_EQ(Search(request)[0].isDuplicateName, "false");
  request.filterCategory = 0;
  EXPECT_EQ(Search(request)[0].isDuplicateName, "true");
}

// "plus" stands only among the keywords of "Add Button". Even a keyword equal to the whole text
// gives 0.5, where a title equal to it gives 1.0.
TEST_F(HostSearchTest, OptionAAlsoMatchesKeywords) {
  SearchRequest request;
  request.text = u"plus";
  EXPECT_TRUE(Search(request).empty());
  request.optionA = 1;
  std::vector<Hit> hits = Search(request);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, "Add Button");
  EXPECT_DOUBLE_EQ(hits[0].relevance, 0.5);
}

// Whole words may come in any order, so "array add" still matches. Beginnings of words ("ad",
// "arr") and initials ("aae" for "Add Array Elements") match only without the option. The three
// "Add" hits are two functions and a control, as the request asks for both kinds.
TEST_F(HostSearchTest, OptionBMatchesWholeWordsOnly) {
  struct Case {
    std::u16string text;
    std::vector<std::string> withoutOption;
    std::vector<std::string> withOption;
  } cases[] = {
      {u"add",
       {"Add", "Add", "Add", "Add Button", "Add Array Elements"},
       {"Add", "Add", "Add", "Add Button", "Add Array Elements"}},
      {u"ad", {"Add", "Add", "Add", "Add Button", "Add Array Elements"}, {}},
      {u"add arr", {"Add Array Elements"}, {}},
      {u"array add", {"Add Array Elements"}, {"Add Array Elements"}},
      {u"aae", {"Add Array Elements"}, {}},
  };
  for (const Case& c : cases) {
    SearchRequest request;
    request.text = c.text;
    EXPECT_EQ(Titles(Search(request)), c.withoutOption) << Utf8(c.text.c_str());
    request.optionB = 1;
    EXPECT_EQ(Titles(Search(request)), c.withOption) << Utf8(c.text.c_str()) << " whole words";
  }
}

// Blanks alone count as empty text. The calls are made directly here because the string in a
// SearchRequest cannot stand for a null pointer.
TEST_F(HostSearchTest, EmptyOrNullTextDeliversEveryEntryOfTheKind) {
  for (const char16_t* text :
       {static_cast<const char16_t*>(u""), u"   ", static_cast<const char16_t*>(nullptr)}) {
    void* search = PaletteSearchNew(nullptr, 2);
    ASSERT_EQ(PaletteSearchSetQuery(search, text, kFunction, 0, 0, 1), 0);
    PaletteInfo* info = nullptr;
    ASSERT_EQ(PaletteInfoNew(&info), 0);
    std::vector<std::string> locations;
    int32_t more = 0;
    while (PaletteSearchGetNext(search, info, 1, &more) == 0 && more) {
      locations.push_back(Utf8(info->location));
      EXPECT_EQ(info->relevance, 0.0);
    }
    // Without text nothing is ranked: F/Array keeps its place between the two entries titled
    // "Add", where the query "add" would move it behind them.
    EXPECT_EQ(locations,
              (std::vector<std::string>{"F/Numeric", "F/Array", "F/Favorites"}));  // catalog order
    PaletteInfoDelete(info);
    PaletteSearchClose(search);
  }
}

TEST_F(HostSearchTest, TextIsCopiedDuringSetQuery) {
  std::u16string text = u"add array";
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_EQ(PaletteSearchSetQuery(search, text.data(), kFunction, 0, 0, 1), 0);
  // The fill leaves the terminator in place, so a search still reading this buffer would look for
  // nine letters z and find nothing, instead of running past the end.
  std::fill(text.begin(), text.end(), u'z');
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  ASSERT_EQ(more, 1);
  EXPECT_EQ(Utf8(info->title), "Add Array Elements");
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
}

// The first enumeration is left after one of its three hits. If its position or its results
// survived the second query, the next call would not deliver the exact match, or the call after
// that would not report the end.
TEST_F(HostSearchTest, ANewQueryStartsAFreshEnumeration) {
  void* search = PaletteSearchNew(nullptr, 2);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  ASSERT_EQ(PaletteSearchSetQuery(search, u"add", kFunction, 0, 0, 1), 0);
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  ASSERT_EQ(PaletteSearchSetQuery(search, u"add array elements", kFunction, 0, 0, 1), 0);
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  ASSERT_EQ(more, 1);
  EXPECT_EQ(Utf8(info->title), "Add Array Elements");
  EXPECT_EQ(info->relevance, 1.0);
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  EXPECT_EQ(more, 0);
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
}

TEST_F(HostSearchTest, SearchKeepsItsCatalogWhenAnotherIsLoaded) {
  void* search = PaletteSearchNew(nullptr, 2);
  // Filter 0 with empty text selects all seven entries, the two in Secret included, which is the
  // count expected below.
  ASSERT_EQ(PaletteSearchSetQuery(search, u"", kControlAndFunction, 0, 0, 0), 0);
  // The catalog changes between the query and the first delivery, so a search that looked up the
  // current catalog while enumerating would come upon "Other".
  ASSERT_EQ(LoadCatalogText("function | Other | X | Y\n"), "");
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  size_t count = 0;
  while (PaletteSearchGetNext(search, info, 1, &more) == 0 && more) {
    EXPECT_NE(Utf8(info->title), "Other");
    ++count;
  }
  EXPECT_EQ(count, 7u);
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
}

// The strings are read only after the search is closed and the catalog replaced, so the record
// must hold them without leaning on either. They are read before PaletteInfoDelete, which ends the
// record.
TEST_F(HostSearchTest, RecordStringsOutliveTheSearchAndItsCatalog) {
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_EQ(PaletteSearchSetQuery(search, u"add array", kFunction, 0, 0, 1), 0);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  ASSERT_EQ(more, 1);
  PaletteSearchClose(search);
  ASSERT_EQ(LoadCatalogText("function | Other | X | Y\n"), "");  // the old catalog's last user
  EXPECT_EQ(Utf8(info->title), "Add Array Elements");
  EXPECT_EQ(Utf8(info->location), "F/Array");
  EXPECT_EQ(Utf8(info->category), "Array");
  EXPECT_EQ(Utf8(info->isDuplicateName), "false");
  PaletteInfoDelete(info);
}

// With the filter off, "hidden" matches one title, "Hidden Helper". The end is no error: the call
// returns 0 and sets more to 0, and does so again when repeated.
TEST_F(HostSearchTest, EnumerationEndsAndStaysEnded) {
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_EQ(PaletteSearchSetQuery(search, u"hidden", kFunction, 0, 0, 0), 0);
  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  ASSERT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
  EXPECT_EQ(more, 1);
  for (int i = 0; i < 2; ++i) {
    // Set back to 1 each time, so that the 0 must come from this call and not from the one before.
    more = 1;
    EXPECT_EQ(PaletteSearchGetNext(search, info, 1, &more), 0);
    EXPECT_EQ(more, 0);
  }
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
}

// Deleting or closing null succeeds and does nothing, while creating, querying and enumerating
// with a null argument report an error. No catalog is loaded, as none of these calls gets as far
// as a result.
TEST(HostFunctionsTest, NullArgumentsAreRefusedOrIgnored) {
  EXPECT_NE(PaletteInfoNew(nullptr), 0);
  EXPECT_EQ(PaletteInfoDelete(nullptr), 0);
  EXPECT_EQ(PaletteSearchClose(nullptr), 0);
  EXPECT_NE(PaletteSearchSetQuery(nullptr, u"add", kFunction, 0, 0, 1), 0);

  PaletteInfo* info = nullptr;
  ASSERT_EQ(PaletteInfoNew(&info), 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->title, nullptr);
  void* search = PaletteSearchNew(nullptr, 2);
  ASSERT_NE(search, nullptr);
  int32_t more = 1;
  EXPECT_NE(PaletteSearchGetNext(nullptr, info, 1, &more), 0);
  EXPECT_EQ(more, 0);
  // Set to 1 before each failing call, to show that more is cleared on errors too, so a loop that
  // tests only more also ends.
  more = 1;
  EXPECT_NE(PaletteSearchGetNext(search, nullptr, 1, &more), 0);
  EXPECT_EQ(more, 0);
  EXPECT_NE(PaletteSearchGetNext(search, info, 1, nullptr), 0);
  more = 1;
  EXPECT_NE(PaletteSearchGetNext(search, info, 1, &more), 0);  // no query yet
  EXPECT_EQ(more, 0);
  PaletteSearchClose(search);
  PaletteInfoDelete(info);
}

// Any other mode gives a null pointer instead of a search. The first argument may be null, as
// elsewhere in these tests, or point to something.
TEST(HostFunctionsTest, OnlyModeTwoMakesASearch) {
  for (int32_t mode : {0, 1, 3, -2}) EXPECT_EQ(PaletteSearchNew(nullptr, mode), nullptr) << mode;
  int context = 0;
  void* search = PaletteSearchNew(&context, 2);
  EXPECT_NE(search, nullptr);
  PaletteSearchClose(search);
}

}  // namespace
}  // namespace tyrt_test
