// The synchronous search end to end through the shared library and the real search client: query
// XML in, hit-list XML out, every value read back exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "host_double.h"
#include "host_fixture.h"

namespace {

// One hit as the client reads it back; attributes keep the order in which they were reported, so a
// comparison checks the order too.
struct ReadHit {
  double score = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
};

std::vector<ReadHit> ReadBack(const char* xml) {
  std::vector<ReadHit> hits;
  // Captures nothing and reaches the vector through `context`. Names and values are copied into
  // strings here, and a null value becomes "<null>" to tell it from an empty one.
  auto visit = [](void* context, double score, size_t count, const char* const* names,
                  const char* const* values) {
    ReadHit hit;
    hit.score = score;
    for (size_t i = 0; i < count; ++i) {
      hit.attributes.emplace_back(names[i], values[i] != nullptr ? values[i] : "<null>");
    }
    static_cast<std::vector<ReadHit>*>(context)->push_back(std::move(hit));
  };
  EXPECT_EQ(KRSearch_ReadHitListXML(xml, visit, &hits), 0) << KRSearch_LastError();
  return hits;
}

// The first term mixes character references with escaped markup, the second must not reach the
// host, and optionB is left out so that its default shows.
const char* const kQuery = R"(<query optionA="true">
  <domain name="Palette"><attribute name="Duplicate" value="false"/></domain>
  <kind>Function</kind>
  <terms><term>Gr&#xF6;&#xDF;e &amp; &lt;more&gt;</term><term>ignored</term></terms>
</query>)";

class SyncLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The binding and the default script must be in place before InitSearch, because a new host
    // search copies the script when it is made.
    host_fixture::UseHostDouble();
    host_double::Reset();
    session_ = InitSearch(nullptr);
  }
  void TearDown() override { FinishSearch(session_); }
  SearchSession* session_ = nullptr;
};

TEST_F(SyncLibraryTest, QueryValuesReachTheHostExactly) {
  char* xml = nullptr;
  ASSERT_EQ(SyncSearch(session_, kQuery, &xml, 0), 0);
  KRSearch_Release(xml);
  const auto calls = host_double::Calls();
  // Points into the local copy `calls`, which is not changed afterwards; it ends on the last
  // SetQuery recorded.
  const host_double::Call* setQuery = nullptr;
  for (const auto& c : calls) {
    if (c.function == "PaletteSearchSetQuery") setQuery = &c;
    if (c.function == "PaletteSearchGetNext") {
      EXPECT_EQ(c.includeDuplicates, 0);
    }
  }
  ASSERT_NE(setQuery, nullptr);
  // The references F6 and DF arrive as single UTF-16 units, and the escaped ampersand and angle
  // brackets as plain characters.
  EXPECT_EQ(setQuery->text, std::u16string(u"Gr\u00f6\u00dfe & <more>"));
  EXPECT_EQ(setQuery->kind, 1);
  EXPECT_EQ(setQuery->optionA, 1);
  EXPECT_EQ(setQuery->optionB, 0);
  EXPECT_EQ(setQuery->filterCategory, 1);
}

TEST_F(SyncLibraryTest, HitsComeBackWithEveryValueIntact) {
  host_double::Script script;
  host_double::Entry plain;
  plain.relevance = 0.1;
  plain.title = u"Add";
  host_double::Entry awkward;
  // Has no finite decimal form, so a score written with too few digits would come back changed.
  awkward.relevance = 1.0 / 3.0;
  // Holds XML's special characters, both kinds of quote, a character that needs a surrogate pair
  // in UTF-16, and an accented letter.
  awkward.title = u"a<b & \"c\" 'd' \U0001F600 \u00e9";
  awkward.location = u"Functions/Strings & Text";
  awkward.category = u"";
  awkward.isDuplicateName = u"true";
  host_double::Entry untitled;
  untitled.title.reset();
  script.entries = {plain, untitled, awkward};
  // The search made in SetUp has copied an empty script, so the session is replaced after the new
  // default is set; TearDown finishes the replacement.
  FinishSearch(session_);
  host_double::Reset(script);  // the script of every search made from now on
  session_ = InitSearch(nullptr);

  char* xml = nullptr;
  ASSERT_EQ(SyncSearch(session_, kQuery, &xml, 0), 0);
  ASSERT_NE(xml, nullptr);
  const std::vector<ReadHit> hits = ReadBack(xml);
  KRSearch_Release(xml);

  // Three entries give two hits, since the one with a null title yields none.
  ASSERT_EQ(hits.size(), 2u);
  const double scores[] = {0.1, 1.0 / 3.0};
  for (int i = 0; i < 2; ++i) {
    // Compares the bytes, so a score that is off by one bit fails.
    EXPECT_EQ(std::memcmp(&hits[i].score, &scores[i], sizeof(double)), 0) << hits[i].score;
  }
  using A = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(hits[0].attributes, (A{{"Domain", "Palette"},
                                   {"Location", "Functions/Numeric"},
                                   {"Category", "Numeric"},
                                   {"Title", "Add"},
                                   {"IsDuplicateName", "false"}}));
  // The text is UTF-8 here: the surrogate pair becomes four bytes and the accented letter two. The
  // empty category must return as an empty string, not as "<null>".
  EXPECT_EQ(hits[1].attributes, (A{{"Domain", "Palette"},
                                   {"Location", "Functions/Strings & Text"},
                                   {"Category", ""},
                                   {"Title", "a<b & \"c\" 'd' \xF0\x9F\x98\x80 \xC3\xA9"},
                                   {"IsDuplicateName", "true"}}));
}

TEST_F(SyncLibraryTest, MalformedOrIncompleteQueriesWriteNothing) {
  // Empty, cut off, without domain and terms, with an empty term list, and starting with a UTF-16
  // byte order mark.
  const char* const queries[] = {
      "", "<query", "<query><kind>Control</kind></query>",
      "<query><domain name=\"Palette\"/><kind>Control</kind><terms/></query>",
      "\xFF\xFE<query/>",
  };
  // Drops the calls recorded while the session was opened, so the count at the end covers these
  // searches alone.
  host_double::Reset();
  for (const char* q : queries) {
    char* xml = nullptr;
    EXPECT_EQ(SyncSearch(session_, q, &xml, 0), 0) << q;
    EXPECT_EQ(xml, nullptr) << q;
  }
  EXPECT_EQ(host_double::CallNames().size(), std::size(queries))
      << "only PaletteInfoDelete per search: the host is never given an unusable query";
}

}  // namespace
