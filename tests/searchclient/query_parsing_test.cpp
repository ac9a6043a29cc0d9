// The query format's features, read through the objects the palette-search library uses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client_test_support.h"

namespace krsearch_test {
namespace {

// Query texts are parsed and then read back through the query's own enumerations, and the results
// are compared with what the format promises. A ParseCase gives a text, the expected view of the
// whole query, and probes like this one for single domain attributes, where nullopt means the
// lookup must return null and not an empty string. Other tests cover how enumerations restart and
// end, how long returned pointers stay valid, which texts are refused and why, and how null
// arguments and the last error behave. Parse hands back an owning pointer that is null on failure,
// so it is checked before use.
struct AttributeProbe {
  std::u16string domain;  // first domain of this name
  std::u16string name;
  std::optional<std::u16string> value;  // nullopt: absent
};

// expected lists the two options, domain names, kinds and terms in that order. Its terms are
// optional: nullopt stands for a query without a terms element, an empty vector for one whose
// terms element is empty.
struct ParseCase {
  const char* label;
  std::string xml;
  QueryView expected;
  std::vector<AttributeProbe> probes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class QueryParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(QueryParsing, ReadsEveryFeature) {
  const ParseCase& c = GetParam();
  // Starts at a failing value, so a code that Parse never wrote cannot pass for success.
  int32_t code = -1;
  QueryPtr query = Parse(c.xml, &code);
  ASSERT_EQ(code, 0) << KRSearch_LastError();
  ASSERT_NE(query, nullptr);
  EXPECT_STREQ(KRSearch_LastError(), "");
  EXPECT_EQ(View(query.get()), c.expected);
  for (const AttributeProbe& probe : c.probes) {
    // Restarts the enumeration for each probe, because the one before leaves it somewhere in the
    // middle. The search then stops at the first exact match, so "Palette " and "palette" are
    // passed over when "Palette" is wanted.
    SearchDomain* domain = query->NextDomain(true);
    while (domain != nullptr && domain->Name() != probe.domain) domain = query->NextDomain(false);
    ASSERT_NE(domain, nullptr) << Utf8(probe.domain);
    const char16_t* value = domain->Attribute(probe.name.c_str());
    // An attribute with an empty value gives a pointer to an empty string, and a missing one gives
    // null. Building a u16string from null is undefined, so the pointer is asserted first.
    if (probe.value) {
      ASSERT_NE(value, nullptr) << Utf8(probe.name);
      EXPECT_EQ(std::u16string(value), *probe.value) << Utf8(probe.name);
    } else {
      EXPECT_EQ(value, nullptr) << Utf8(probe.name);
    }
  }
}

// The raw string opens on the declaration itself: an XML declaration is allowed only at the very
// start, and a line break before it would make the text malformed.
const std::string kTypical = R"(<?xml version="1.0" encoding="UTF-8"?>
<query optionA="true" optionB="false">
  <domain name="Palette">
    <attribute name="FilterCategory" value="false"/>
    <attribute name="Duplicate" value="false"/>
  </domain>
  <kind>Control</kind>
  <kind>Function</kind>
  <terms><term>add</term></terms>
</query>
)";

// White space follows XML's own rules. In the last case the CR LF in a term becomes one line feed,
// while in an attribute value CR LF and tab each become a space, so "x\r\ny\tz" reads "x y z". A
// line feed written as &#10; is kept. Nothing is trimmed, so " Control" and "Control" are two
// kinds.
INSTANTIATE_TEST_SUITE_P(
    Documents, QueryParsing,
    testing::Values(
        ParseCase{"typical",
                  kTypical,
                  {true, false, {u"Palette"}, {u"Control", u"Function"}, {{u"add"}}},
                  {{u"Palette", u"FilterCategory", u"false"},
                   {u"Palette", u"Duplicate", u"false"},
                   {u"Palette", u"Missing", std::nullopt}}},
        ParseCase{"options absent are false, no terms element is no list",
                  "<query/>",
                  {false, false, {}, {}, std::nullopt},
                  {}},
        ParseCase{"options spelled 1 and 0",
                  R"(<query optionA="0" optionB="1"/>)",
                  {false, true, {}, {}, std::nullopt},
                  {}},
        ParseCase{"empty term list differs from none",
                  "<query><terms/></query>",
                  {false, false, {}, {}, std::vector<std::u16string>{}},
                  {}},
        ParseCase{"three terms in order, one empty, one blank",
                  "<query><terms><term>a b</term><term/><term> </term></terms></query>",
                  {false, false, {}, {}, {{u"a b", u"", u" "}}},
                  {}},
        ParseCase{
            "several domains keep order and exact names",
            R"(<query><domain name="Other"/><domain name="Palette "/>)"
            R"(<domain name="palette"/><domain name="Palette"><attribute name="A" )"
            R"(value=""/></domain><domain name=""/></query>)",
            {false, false, {u"Other", u"Palette ", u"palette", u"Palette", u""}, {}, std::nullopt},
            {{u"Palette", u"A", u""},
             {u"Palette", u"a", std::nullopt},
             {u"Palette ", u"A", std::nullopt}}},
        ParseCase{
            "kinds in order, untrimmed, repeated",
            "<query><kind>Cont</kind><kind>Function</kind><kind> Control</kind>"
            "<kind>Control</kind><kind/></query>",
            {false, false, {}, {u"Cont", u"Function", u" Control", u"Control", u""}, std::nullopt},
            {}},
        ParseCase{"references, CDATA and comments in texts",
                  "<query><kind>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;</kind>"
                  "<kind><![CDATA[<&amp;>]]></kind><kind>Con<!-- x -->trol</kind>"
                  "<domain name=\"&#9;tab\"><attribute name=\"v\" value=\"a&#10;b\"/></domain>"
                  "</query>",
                  {false, false, {u"\ttab"}, {u"<&>\"'AB", u"<&amp;>", u"Control"}, std::nullopt},
                  {{u"\ttab", u"v", u"a\nb"}}},
        ParseCase{"elements in any order, white space between them ignored",
                  "\xEF\xBB\xBF<query>\r\n <terms><term>x\r\ny</term></terms>\n"
                  " <kind>K</kind> <domain name=\"D\"> <attribute name=\"n\" value=\"x\r\ny\tz\"/>"
                  " </domain> <kind>L</kind></query>\n",
                  {false, false, {u"D"}, {u"K", u"L"}, {{u"x\ny"}}},
                  {{u"D", u"n", u"x y z"}}}),
    [](const testing::TestParamInfo<ParseCase>& info) {
      // gtest allows only letters, digits and underscores in these names, while the labels are
      // sentences: "options spelled 1 and 0" becomes options_spelled_1_and_0. Labels must still
      // differ after the replacement.
      std::string name;
      for (const char* p = info.param.label; *p; ++p) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// Domains, kinds and terms share one rule: true goes back to the first element, false moves on,
// and past the end the answer stays null until the next restart.
TEST(QueryEnumeration, FirstRestartsAndTheEndStays) {
  QueryPtr query = Parse(
      "<query><domain name=\"A\"/><domain name=\"B\"/><kind>K1</kind><kind>K2</kind>"
      "<terms><term>t1</term><term>t2</term></terms></query>");
  ASSERT_NE(query, nullptr) << KRSearch_LastError();
  // A fresh enumeration without a first call starts at the first element.
  EXPECT_EQ(Str(query->NextKind(false)), u"K1");
  EXPECT_EQ(Str(query->NextKind(false)), u"K2");
  EXPECT_EQ(query->NextKind(false), nullptr);
  // Asked twice on purpose: an enumeration that wrapped round would give K1 here.
  EXPECT_EQ(query->NextKind(false), nullptr);
  EXPECT_EQ(Str(query->NextKind(true)), u"K1");

  SearchDomain* a = query->NextDomain(true);
  SearchDomain* b = query->NextDomain(false);
  EXPECT_EQ(query->NextDomain(false), nullptr);
  EXPECT_EQ(query->NextDomain(false), nullptr);
  EXPECT_EQ(query->NextDomain(true), a);  // the same object each time
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Str(b->Name()), u"B");
  EXPECT_EQ(b->Attribute(nullptr), nullptr);

  SearchTermList* terms = query->Terms();
  ASSERT_NE(terms, nullptr);
  EXPECT_EQ(query->Terms(), terms);
  SearchTerm* t1 = terms->NextTerm(true);
  ASSERT_NE(t1, nullptr);
  // Kept as a pointer: the later comparison is of addresses, not characters, and so shows that
  // enumerating further neither moved nor rebuilt the string.
  const char16_t* text = t1->Text();
  EXPECT_NE(terms->NextTerm(false), nullptr);
  EXPECT_EQ(terms->NextTerm(false), nullptr);
  EXPECT_EQ(terms->NextTerm(false), nullptr);
  // Strings stay where they are for the query's life.
  EXPECT_EQ(terms->NextTerm(true)->Text(), text);
  EXPECT_EQ(Str(text), u"t1");
}

struct RefusedCase {
  const char* xml;
  const char* reason_part;  // a fragment the reason must contain
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.xml; }

class QueryRefused : public testing::TestWithParam<RefusedCase> {};

// The raw function is called instead of Parse, to see what it does to the caller's pointer on
// failure. Each reason has to name a line as well as the expected fragment.
TEST_P(QueryRefused, FailsWithAReasonAndNoQuery) {
  SearchQuery* query = reinterpret_cast<SearchQuery*>(0x1);  // must be overwritten with null
  int32_t code = KRSearch_ParseQueryFromXML(GetParam().xml, &query);
  EXPECT_NE(code, 0);
  EXPECT_EQ(query, nullptr);
  std::string reason = KRSearch_LastError();
  EXPECT_NE(reason.find(GetParam().reason_part), std::string::npos) << reason;
  EXPECT_NE(reason.find("line "), std::string::npos) << reason;
}

// Options are matched exactly, so "true " with a trailing space is refused like "yes". A repeated
// attribute name within a domain, or a second terms element, is an error and not a case of the
// last one winning. The texts are unfit as test names, so the index is used.
INSTANTIATE_TEST_SUITE_P(
    Formats, QueryRefused,
    testing::Values(
        RefusedCase{"<search/>", "must be <query>"},
        RefusedCase{"<query optionC=\"true\"/>", "unknown attribute \"optionC\""},
        RefusedCase{"<query optionA=\"yes\"/>", "must be true, false, 1 or 0"},
        RefusedCase{"<query optionA=\"true \"/>", "must be true, false, 1 or 0"},
        RefusedCase{"<query optionA=\"true\" optionA=\"true\"/>", "given twice"},
        RefusedCase{"<query><domain/></query>", "needs a name"},
        RefusedCase{"<query><domain name=\"P\"><attribute value=\"v\"/></domain></query>",
                    "needs a name"},
        RefusedCase{"<query><domain name=\"P\"><attribute name=\"n\"/></domain></query>",
                    "needs a value"},
        RefusedCase{"<query><domain name=\"P\"><attribute name=\"n\" value=\"1\"/>"
                    "<attribute name=\"n\" value=\"2\"/></domain></query>",
                    "given twice"},
        RefusedCase{"<query><domain name=\"P\"><item/></domain></query>", "unknown element"},
        RefusedCase{"<query><kinds/></query>", "unknown element <kinds>"},
        RefusedCase{"<query><kind><b>x</b></kind></query>", "text only"},
        RefusedCase{"<query><kind lang=\"en\">x</kind></query>", "unknown attribute"},
        RefusedCase{"<query><terms><word>x</word></terms></query>", "unknown element"},
        RefusedCase{"<query><terms/><terms/></query>", "more than one <terms>"},
        RefusedCase{"<query>loose text</query>", "text is not allowed"},
        RefusedCase{"<query/><query/>", "more than one document element"},
        RefusedCase{"<query/>trailing", "text outside"}, RefusedCase{"", "no document element"},
        RefusedCase{"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><query/>", "encoding"},
        RefusedCase{"<?xml version=\"1.1\"?><query/>", "version 1.0"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::to_string(info.index); });

// The domain is left open in xml so that two documents can be made from it, one closed at once and
// one with a repeated name at the end. With 20000 attributes the text is about 785000 bytes, below
// the 1048576-byte limit; a much higher count would be refused for its size.
TEST(QueryLargeDomain, ManyAttributesAreFoundAndALateDuplicateRefused) {
  std::string xml = "<query><domain name=\"P\">";
  for (int i = 0; i < 20000; ++i) {
    xml += "<attribute name=\"a" + std::to_string(i) + "\" value=\"" + std::to_string(i * 3) +
           "\"/>";
  }
  QueryPtr query = Parse(xml + "</domain></query>");
  ASSERT_NE(query, nullptr) << KRSearch_LastError();
  SearchDomain* domain = query->NextDomain(true);
  // Values are three times the index, so 19999 gives 59997 and a lookup that lands on a neighbour
  // is noticed.
  EXPECT_EQ(Str(domain->Attribute(u"a19999")), u"59997");
  EXPECT_EQ(Str(domain->Attribute(u"a0")), u"0");
  // a7 was the eighth attribute, so the repeat is found only if a new name is checked against all
  // earlier ones, not just recent ones.
  EXPECT_EQ(Parse(xml + "<attribute name=\"a7\" value=\"\"/></domain></query>"), nullptr);
  EXPECT_NE(std::string(KRSearch_LastError()).find("given twice"), std::string::npos);
}

TEST(QueryArguments, NullsAreRefused) {
  // A non-null start value shows that the output is cleared even when the text itself is null.
  SearchQuery* query = reinterpret_cast<SearchQuery*>(0x1);
  EXPECT_NE(KRSearch_ParseQueryFromXML(nullptr, &query), 0);
  EXPECT_EQ(query, nullptr);
  EXPECT_STRNE(KRSearch_LastError(), "");
  EXPECT_NE(KRSearch_ParseQueryFromXML("<query/>", nullptr), 0);
  EXPECT_EQ(KRSearch_ReleaseQuery(nullptr), 0);
}

// The order matters: the failed parse leaves a reason behind, and only then can the empty string
// after the second parse show that success removed it.
TEST(QueryArguments, SuccessClearsTheLastError) {
  EXPECT_EQ(Parse("<bad"), nullptr);
  EXPECT_STRNE(KRSearch_LastError(), "");
  EXPECT_NE(Parse("<query/>"), nullptr);
  EXPECT_STREQ(KRSearch_LastError(), "");
}

}  // namespace
}  // namespace krsearch_test
