// Query translation: which parts of the query are asked for, in which order, and the six values
// that reach the host's one PaletteSearchSetQuery call.
#include "query_translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_double.h"
#include "host_double.h"
#include "host_fixture.h"
#include "host_functions.h"
#include "usable_query/wide_string.h"

namespace {

using client_double::Domain;
using client_double::Query;
using Outcome = typs::HostQueryOutcome;

// Runs typs::PrepareHostQuery between two recording doubles to check how a parsed query becomes
// one host call. Translate scripts the client double with a query, parses it and runs the
// translation; the tests then compare the outcome, the client's log of parts asked for and the
// host's recorded calls. The fixture keeps one host search for the whole test and one parsed query
// at a time, so a test that translates in a loop must release the query and null the pointer
// before the next round.
class QueryTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_fixture::UseHostDouble();
    host_double::Reset();
    session_.hostSearch = PaletteSearchNew(nullptr, 2);
  }
  void TearDown() override {
    // Null when a loop has released its last query itself. When an ASSERT leaves a test early the
    // pointer is still set, and the query is released here.
    if (query_ != nullptr) KRSearch_ReleaseQuery(query_);
    PaletteSearchClose(session_.hostSearch);
  }

  // Parses `q` through the recording client and runs the translation on it.
  Outcome Translate(const Query& q, int32_t hostAnswer = 0) {
    // Also empties the log, so that each log begins with this round's Parse.
    client_double::Reset(q);
    KRSearch_ParseQueryFromXML("<query/>", &query_);
    host_double::Script script;
    script.setQueryResult = hostAnswer;
    // The search was made in SetUp and new searches alone copy the default script, so this one is
    // scripted directly. The Reset after it drops the calls recorded so far, PaletteSearchNew
    // included, which lets tests expect an empty call list.
    host_double::SetScript(session_.hostSearch, script);
    host_double::Reset();
    return typs::PrepareHostQuery(&session_, query_);
  }

  static std::vector<host_double::Call> SetQueryCalls() {
    std::vector<host_double::Call> out;
    for (const auto& c : host_double::Calls()) {
      if (c.function == "PaletteSearchSetQuery") out.push_back(c);
    }
    return out;
  }

  // A default Query already has one domain named Palette, so only its attributes need replacing.
  static Query WithPaletteAttributes(std::vector<std::pair<std::u16string, std::u16string>> a) {
    Query q;
    q.domains[0].attributes = std::move(a);
    return q;
  }

  SearchSession session_;
  SearchQuery* query_ = nullptr;
};

TEST_F(QueryTranslationTest, AsksForEachPartOnceInOrderAndPassesTheSixValues) {
  Query q;
  q.optionA = true;  // the two options differ so that a swap shows
  q.optionB = false;
  q.kinds = {u"ControlAndFunction"};
  q.terms = std::vector<std::u16string>{u"build array"};
  const Outcome outcome = Translate(q);

  ASSERT_EQ(outcome.status, Outcome::Status::kReady);
  EXPECT_EQ(outcome.includeDuplicates, 1);
  // The whole log is compared, so a repeated or extra request fails as well. OptionB is asked for
  // before OptionA, and Duplicate comes last because it is read only once the host has accepted
  // the query.
  const std::vector<std::string> expectedLog = {
      "Parse", "NextDomain(true)", "Name", "Terms", "NextTerm(true)", "NextKind(true)",
      "Attribute(FilterCategory)", "OptionB", "OptionA", "Text", "Attribute(Duplicate)"};
  EXPECT_EQ(client_double::Log(), expectedLog);

  const auto calls = SetQueryCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].search, session_.hostSearch);
  EXPECT_EQ(calls[0].text, std::u16string(u"build array"));
  EXPECT_EQ(calls[0].kind, 2);
  EXPECT_EQ(calls[0].optionA, 1);
  EXPECT_EQ(calls[0].optionB, 0);
  // No FilterCategory attribute is set here, and an absent one gives 1.
  EXPECT_EQ(calls[0].filterCategory, 1);
}

TEST_F(QueryTranslationTest, FilterCategoryIsTheSignOfTheComparisonWithFalse) {
  struct Case {
    std::optional<std::u16string> value;
    int32_t expected;
  };
  // The first differing unit decides. "False" gives -1 because 'F' (0x46) is below 'f' (0x66);
  // "falsehood" gives +1 because 'h' meets the terminator, taken as 0; "fals" gives -1 because its
  // terminator meets 'e'.
  const Case cases[] = {
      {std::nullopt, 1}, {u"false", 0}, {u"true", +1}, {u"falsehood", +1}, {u"False", -1},
      {u"TRUE", -1},     {u"0", -1},    {u"fals", -1}, {u"", -1},
      // Units above 0x7FFF compare as unsigned, never as negative numbers.
      {u"\xD800", +1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? testing::PrintToString(*c.value) : "absent");
    Query q;
    if (c.value) q.domains[0].attributes = {{u"FilterCategory", *c.value}};
    ASSERT_EQ(Translate(q).status, Outcome::Status::kReady);
    ASSERT_EQ(SetQueryCalls().size(), 1u);
    EXPECT_EQ(SetQueryCalls()[0].filterCategory, c.expected);
    // The next Translate overwrites query_, so this round's query has to go first; the null keeps
    // TearDown from releasing it again.
    KRSearch_ReleaseQuery(query_);
    query_ = nullptr;
  }
}

TEST_F(QueryTranslationTest, DuplicatesAreLeftOutOnlyForExactlyFalse) {
  struct Case {
    std::optional<std::u16string> value;
    uint8_t expected;
  };
  // Unlike FilterCategory, this is a plain equality test: a different case, a trailing blank or an
  // empty value all count as "not false" and give 1.
  const Case cases[] = {
      {std::nullopt, 1}, {u"false", 0}, {u"False", 1}, {u"never", 1}, {u"", 1}, {u"false ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? testing::PrintToString(*c.value) : "absent");
    Query q;
    if (c.value) q.domains[0].attributes = {{u"Duplicate", *c.value}};
    const Outcome outcome = Translate(q);
    ASSERT_EQ(outcome.status, Outcome::Status::kReady);
    EXPECT_EQ(outcome.includeDuplicates, c.expected);
    KRSearch_ReleaseQuery(query_);
    query_ = nullptr;
  }
}

TEST_F(QueryTranslationTest, TheFirstRecognisedKindWinsAndLaterOnesAreNotRead) {
  Query q;
  // "Cont" is only a prefix of a known kind and is passed over, then "Function" gives 1. That
  // takes NextKind(true) and a single NextKind(false), so "Control" is never asked for.
  q.kinds = {u"Cont", u"Function", u"Control"};
  ASSERT_EQ(Translate(q).status, Outcome::Status::kReady);
  EXPECT_EQ(SetQueryCalls().at(0).kind, 1);
  const auto log = client_double::Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "NextKind(false)"), 1);
}

TEST_F(QueryTranslationTest, TheFirstDomainNamedPaletteIsUsedAndNoLaterOneIsAskedFor) {
  Query q;
  // Each unused domain carries a value that would show if it were read: Duplicate "false" in the
  // first or third would turn includeDuplicates to 0, and FilterCategory "true" in the third would
  // give 1 instead of 0.
  q.domains = {Domain{u"Other", {{u"Duplicate", u"false"}}},
               Domain{u"Palette", {{u"FilterCategory", u"false"}}},
               Domain{u"Palette", {{u"FilterCategory", u"true"}, {u"Duplicate", u"false"}}}};
  const Outcome outcome = Translate(q);
  ASSERT_EQ(outcome.status, Outcome::Status::kReady);
  EXPECT_EQ(SetQueryCalls().at(0).filterCategory, 0);
  EXPECT_EQ(outcome.includeDuplicates, 1);
  const auto log = client_double::Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "NextDomain(false)"), 1);
  // Two names are read: "Other", which is rejected, and the first "Palette", which ends the walk.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Name"), 2);
}

TEST_F(QueryTranslationTest, OnlyTheFirstTermReachesTheHost) {
  Query q;
  q.terms = std::vector<std::u16string>{u"first", u"second", u"third"};
  ASSERT_EQ(Translate(q).status, Outcome::Status::kReady);
  EXPECT_EQ(SetQueryCalls().at(0).text, std::u16string(u"first"));
  const auto log = client_double::Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "NextTerm(false)"), 0);
}

TEST_F(QueryTranslationTest, QueriesLackingAPartAreUnusableAndTheHostIsNotCalled) {
  struct Case {
    const char* what;
    Query query;
  };
  // Starts from the default query, which is usable, and spoils one part, so each case can fail for
  // that part alone.
  auto with = [](auto change) {
    Query q;
    change(q);
    return q;
  };
  const Case cases[] = {
      {"no domain", with([](Query& q) { q.domains.clear(); })},
      {"lower-case name", with([](Query& q) { q.domains[0].name = u"palette"; })},
      {"trailing blank", with([](Query& q) { q.domains[0].name = u"Palette "; })},
      {"no term list", with([](Query& q) { q.terms.reset(); })},
      {"empty term list", with([](Query& q) { q.terms = std::vector<std::u16string>{}; })},
      {"no kind", with([](Query& q) { q.kinds.clear(); })},
      {"no known kind", with([](Query& q) { q.kinds = {u"control", u"Functions", u""}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Translate(c.query).status, Outcome::Status::kUnusable);
    EXPECT_TRUE(host_double::Calls().empty());
    KRSearch_ReleaseQuery(query_);
    query_ = nullptr;
  }
  // A null query is valid input and is reported as unusable. This call bypasses Translate, so the
  // host's call list is still the empty one from the last round.
  EXPECT_EQ(typs::PrepareHostQuery(&session_, nullptr).status, Outcome::Status::kUnusable);
  EXPECT_TRUE(host_double::Calls().empty());
}

TEST_F(QueryTranslationTest, AHostRefusalIsCarriedAndDuplicateIsNotRead) {
  // Duplicate is present on purpose: its absence from the log then comes from the refusal and not
  // from the query.
  Query q = WithPaletteAttributes({{u"Duplicate", u"false"}});
  const Outcome outcome = Translate(q, -42);
  EXPECT_EQ(outcome.status, Outcome::Status::kHostRefused);
  EXPECT_EQ(outcome.hostResult, -42);
  const auto log = client_double::Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Attribute(Duplicate)"), 0);
}

TEST(CompareOrdinal, ComparesUnsignedCodeUnitsWithTheTerminatorAsZero) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t expected;
  };
  // The results are exactly -1, 0 or +1, not a difference of units. 0x8000 against 0x7FFF
  // straddles the sign bit: read as signed 16-bit numbers they would be -32768 and 32767, and the
  // order would flip. The unpaired surrogate 0xD83D is compared like any other unit, here against
  // the terminator.
  const Case cases[] = {
      {u"", u"", 0},          {u"abc", u"abc", 0},   {u"ab", u"abc", -1},
      {u"abc", u"ab", +1},    {u"B", u"a", -1},      {u"\xFFFF", u"\x0001", +1},
      {u"\x8000", u"\x7FFF", +1}, {u"a\xD83D", u"a", +1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typs::CompareOrdinal(c.a, c.b), c.expected) << testing::PrintToString(
        std::u16string(c.a)) << " vs " << testing::PrintToString(std::u16string(c.b));
  }
}

}  // namespace
