// UTF-8 in, exact UTF-16 out; every malformed UTF-8 form refused with its offset.
#include <gtest/gtest.h>

#include <string>

#include "client_test_support.h"

namespace krsearch_test {
namespace {

// The text goes in unescaped, so a caller can pass raw bytes or references, but a literal '<' or
// '&' would be read as markup.
std::string KindQuery(const std::string& kind) {
  return "<query><kind>" + kind + "</kind></query>";
}

// The cases sit on the edges of the sequence lengths and of the surrogate range: DF BF is the last
// two-byte form (U+07FF), E0 A0 80 the first three-byte one (U+0800), and ED 9F BF and EE 80 80
// enclose the surrogates. Four-byte input must give two code units: F0 9F 98 80 is U+1F600, stored
// as D83D DE00.
TEST(Utf8ToUtf16, MultiByteAndNonBmpBecomeExactCodeUnits) {
  // The last case splits its literal before the 'b' because a hex escape takes in every hex digit
  // that follows it.
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"A", u"A"},
      {"\xC2\x80", u"\u0080"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a\xF0\x9F\x8E\xB5"
       "b\xE4\xB8\xAD",
       u"a\U0001F3B5b\u4E2D"},
  };
  for (const Case& c : cases) {
    // The trailing comment puts a four-byte sequence after the root element, where it must be
    // accepted without changing the kind.
    QueryPtr query = Parse(KindQuery(c.utf8) + "<!-- \xF0\x9F\x98\x80 -->");
    ASSERT_NE(query, nullptr) << KRSearch_LastError();
    EXPECT_EQ(Str(query->NextKind(true)), c.utf16);
  }
  // Names, attribute values and terms take the same conversion.
  QueryPtr query = Parse(
      "<query><domain name=\"\xF0\x9F\x98\x80\"><attribute name=\"\xC3\xA9\" "
      "value=\"\xE2\x82\xAC&#x1F600;\"/></domain><terms><term>\xF4\x8F\xBF\xBF</term></terms>"
      "</query>");
  ASSERT_NE(query, nullptr) << KRSearch_LastError();
  SearchDomain* domain = query->NextDomain(true);
  EXPECT_EQ(Str(domain->Name()), u"\U0001F600");
  // The value mixes raw bytes with a character reference; both must land in one string of three
  // code units, 20AC D83D DE00.
  EXPECT_EQ(Str(domain->Attribute(u"\u00E9")), u"\u20AC\U0001F600");
  EXPECT_EQ(Str(query->Terms()->NextTerm(true)->Text()), u"\U0010FFFF");
}

// The label also becomes the test's name, so it must be unique and hold just letters, digits and
// underscores. The bytes reach the parser through c_str(), so a NUL among them would cut the
// document short.
struct BadUtf8 {
  const char* label;
  std::string bytes;
  const char* reason_part;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadUtf8& c, std::ostream* os) { *os << c.label; }

class InvalidUtf8 : public testing::TestWithParam<BadUtf8> {};

TEST_P(InvalidUtf8, FailsWithTheOffsetOfTheBadSequence) {
  // The bad bytes sit in a kind text after a known prefix, so the offset is predictable.
  const std::string prefix = "<query>\n<kind>ok";
  const std::string xml = prefix + GetParam().bytes + "</kind></query>";
  SearchQuery* query = nullptr;
  EXPECT_NE(KRSearch_ParseQueryFromXML(xml.c_str(), &query), 0);
  EXPECT_EQ(query, nullptr);
  const std::string reason = KRSearch_LastError();
  EXPECT_NE(reason.find(GetParam().reason_part), std::string::npos) << reason;
  EXPECT_NE(reason.find("byte offset " + std::to_string(prefix.size())), std::string::npos)
      << reason;
  EXPECT_NE(reason.find("line 2"), std::string::npos) << reason;
}

// The "max" forms are the largest values that still fit a shorter sequence: E0 9F BF would be
// U+07FF and F0 8F BF BF would be U+FFFF. F4 90 80 80 would be U+110000, one past the limit. The
// control characters and noncharacters at the end are well-formed UTF-8, but XML does not allow
// them.
INSTANTIATE_TEST_SUITE_P(
    Forms, InvalidUtf8,
    testing::Values(BadUtf8{"overlong_slash_2", "\xC0\xAF", "overlong"},
                    BadUtf8{"overlong_C1", "\xC1\xBF", "overlong"},
                    BadUtf8{"overlong_3", "\xE0\x80\xAF", "overlong"},
                    BadUtf8{"overlong_3_max", "\xE0\x9F\xBF", "overlong"},
                    BadUtf8{"overlong_4", "\xF0\x80\x80\xAF", "overlong"},
                    BadUtf8{"overlong_4_max", "\xF0\x8F\xBF\xBF", "overlong"},
                    BadUtf8{"high_surrogate", "\xED\xA0\x80", "surrogate"},
                    BadUtf8{"low_surrogate", "\xED\xBF\xBF", "surrogate"},
                    BadUtf8{"surrogate_pair_as_cesu", "\xED\xA0\xBD\xED\xB8\x80", "surrogate"},
                    BadUtf8{"above_10FFFF", "\xF4\x90\x80\x80", "above U+10FFFF"},
                    BadUtf8{"lead_F5", "\xF5\x80\x80\x80", "above U+10FFFF"},
                    BadUtf8{"lead_F8_five_bytes", "\xF8\x88\x80\x80\x80", "never occurs"},
                    BadUtf8{"byte_FF", "\xFF", "never occurs"},
                    BadUtf8{"lone_continuation", "\x80", "continuation"},
                    BadUtf8{"truncated_2_of_2", "\xC3", "truncated"},
                    BadUtf8{"truncated_2_of_3", "\xE2\x82", "truncated"},
                    BadUtf8{"truncated_3_of_4", "\xF0\x9F\x98", "truncated"},
                    BadUtf8{"continuation_replaced_by_ascii",
                            "\xE2"
                            "A\xAC",
                            "truncated"},
                    BadUtf8{"control_character", "\x01", "control character"},
                    BadUtf8{"escape_character", "\x1B", "control character"},
                    BadUtf8{"noncharacter_FFFE", "\xEF\xBF\xBE", "U+FFFE"},
                    BadUtf8{"noncharacter_FFFF", "\xEF\xBF\xBF", "U+FFFF"}),
    [](const testing::TestParamInfo<BadUtf8>& info) { return std::string(info.param.label); });

TEST(InvalidUtf8AtTheEnd, TruncatedLastSequenceIsRefused) {
  // The document ends inside a sequence: nothing may be read past the terminating NUL.
  std::string xml = "<query/>\xF0\x9F";
  // The root element is already complete here, so the parser must go on checking to the end. F0
  // calls for four bytes, but the NUL comes after two.
  EXPECT_EQ(Parse(xml), nullptr);
  EXPECT_NE(std::string(KRSearch_LastError()).find("truncated"), std::string::npos);
}

TEST(InvalidUtf8InAttributes, IsRefusedEverywhere) {
  // The bad bytes sit in turn in an attribute value, a domain name, an element name and a comment.
  const std::string documents[] = {
      "<query optionA=\"\xC0\xAF\"/>",
      "<query><domain name=\"\xED\xA0\x80\"/></query>",
      "<qu\xC3ry/>",
      "<!-- \xFF --><query/>",
  };
  for (const std::string& xml : documents) {
    EXPECT_EQ(Parse(xml), nullptr) << xml;
  }
}

}  // namespace
}  // namespace krsearch_test
