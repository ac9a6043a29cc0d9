// Hostile query and hit-list texts are refused cleanly, with a position, and never crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.h"

namespace krsearch_test {
namespace {

// Malformed or forbidden XML is given to both parsers of the client, and each has to answer with
// an error, no result and a reason naming a byte offset. A case holds its text, a label that
// serves as the test's name, and a fragment expected in the query parser's reason; the text is a
// std::string because one case is built at run time. The separate tests that follow fix the exact
// position format, the size limit, very deep nesting and truncation at each byte. There, texts at
// the limit or complete are parsed as well, so that a refusal can be put down to the one thing
// that differs.
struct HostileCase {
  const char* label;
  std::string xml;
  const char* reason_part;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

// The same text is refused as a query and, with <hits> for its root, as a hit list.
class HostileInput : public testing::TestWithParam<HostileCase> {};

// reason_part is checked for the query only. Renamed to a hit list, a text can fail earlier for
// another reason, since elements such as kind do not belong there; the second half therefore asks
// only for a refusal, a position and no hits.
TEST_P(HostileInput, IsRefusedAsQueryAndAsHitList) {
  const HostileCase& c = GetParam();
  SearchQuery* query = nullptr;
  EXPECT_NE(KRSearch_ParseQueryFromXML(c.xml.c_str(), &query), 0);
  EXPECT_EQ(query, nullptr);
  std::string reason = KRSearch_LastError();
  EXPECT_NE(reason.find(c.reason_part), std::string::npos) << reason;
  EXPECT_NE(reason.find("byte offset "), std::string::npos) << reason;

  std::string hits = c.xml;
  // Renames start tag, end tag and DOCTYPE alike, so matching tags still match. The loop ends
  // because "hits" does not contain "query", so each pass leaves one fewer to find.
  for (size_t at; (at = hits.find("query")) != std::string::npos;) hits.replace(at, 5, "hits");
  std::vector<ReadHit> read;
  EXPECT_NE(KRSearch_ReadHitListXML(hits.c_str(), CollectHit, &read), 0);
  EXPECT_TRUE(read.empty());
  reason = KRSearch_LastError();
  EXPECT_NE(reason.find("byte offset "), std::string::npos) << reason;
}

// Each entity from l1 to l9 refers ten times to the one before, so a text of under a kilobyte
// would expand to 10^9 copies of "lol", three billion bytes. It has to be refused at the DOCTYPE,
// before anything is expanded.
std::string BillionLaughs() {
  std::string dtd = "<!DOCTYPE query [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return dtd + "]><query><kind>&l9;</kind></query>";
}

// Character references fail in two ways: 0, 0x1B and 0xD800 are numbers XML forbids, while
// 0x110000 lies past the last code point and counts as malformed. The twenty nines exceed 64 bits,
// so a sum kept without a range check would wrap round to some other number.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileInput,
    testing::Values(
        HostileCase{"doctype", "<!DOCTYPE query><query/>", "DOCTYPE is refused"},
        HostileCase{"internal_entity",
                    "<!DOCTYPE query [<!ENTITY e \"Control\">]><query><kind>&e;</kind></query>",
                    "DOCTYPE is refused"},
        HostileCase{"external_entity",
                    "<!DOCTYPE query [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                    "<query><kind>&x;</kind></query>",
                    "DOCTYPE is refused"},
        HostileCase{"external_dtd",
                    "<!DOCTYPE query SYSTEM \"http://example.invalid/q.dtd\"><query/>",
                    "DOCTYPE is refused"},
        HostileCase{"billion_laughs", BillionLaughs(), "DOCTYPE is refused"},
        HostileCase{"undefined_entity", "<query><kind>&e;</kind></query>", "undefined entity &e;"},
        HostileCase{"undefined_entity_in_attribute", "<query optionA=\"&t;\"/>",
                    "undefined entity"},
        HostileCase{"bare_ampersand", "<query><kind>a & b</kind></query>", "starts no reference"},
        HostileCase{"unterminated_reference", "<query><kind>&amp</kind></query>",
                    "starts no reference"},
        HostileCase{"reference_to_nul", "<query><kind>&#0;</kind></query>", "XML forbids"},
        HostileCase{"reference_to_control", "<query><kind>&#x1B;</kind></query>", "XML forbids"},
        HostileCase{"reference_to_surrogate", "<query><kind>&#xD800;</kind></query>",
                    "XML forbids"},
        HostileCase{"reference_above_10FFFF", "<query><kind>&#x110000;</kind></query>",
                    "malformed character reference"},
        HostileCase{"huge_reference", "<query><kind>&#99999999999999999999;</kind></query>",
                    "malformed character reference"},
        HostileCase{"bad_hex_reference", "<query><kind>&#xG;</kind></query>",
                    "malformed character reference"},
        HostileCase{"less_than_in_attribute", "<query optionA=\"<\"/>", "'<' must be written"},
        HostileCase{"truncated_in_tag", "<query", "malformed XML"},
        HostileCase{"truncated_in_attribute", "<query optionA=\"tr", "malformed XML"},
        HostileCase{"truncated_element", "<query><kind>Control", "malformed XML"},
        HostileCase{"truncated_after_open", "<query>", "malformed XML"},
        HostileCase{"mismatched_end", "<query></kind>", "malformed XML"},
        HostileCase{"truncated_comment", "<query/><!-- ", "malformed XML"},
        HostileCase{"truncated_cdata", "<query><kind><![CDATA[x", "malformed XML"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.label); });

// Lines and columns count from 1, the offset from 0. The first line takes 8 bytes and the second
// 17, so the third starts at 25, and its two spaces put the unknown element at column 3, offset
// 27.
TEST(HostileInputPosition, ReasonNamesLineColumnAndOffset) {
  SearchQuery* query = nullptr;
  ASSERT_NE(KRSearch_ParseQueryFromXML("<query>\n  <kind>a</kind>\n  <bogus/>\n</query>", &query),
            0);
  EXPECT_EQ(std::string(KRSearch_LastError()),
            "line 3, column 3 (byte offset 27): unknown element <bogus> in <query>");
}

TEST(HostileInputSize, OverTheBoundIsRefusedAtTheBound) {
  const size_t bound = size_t{1} << 20;
  // Exactly at the bound still parses; one byte more does not.
  std::string xml = "<query><kind>";
  const std::string tail = "</kind></query>";
  // Fills the text so that head (13 bytes), filler and tail (15 bytes) add up to exactly 1048576;
  // hence the kind of bound - 28 characters checked below.
  xml.append(bound - xml.size() - tail.size(), 'x');
  xml += tail;
  ASSERT_EQ(xml.size(), bound);
  QueryPtr query = Parse(xml);
  ASSERT_NE(query, nullptr) << KRSearch_LastError();
  EXPECT_EQ(Str(query->NextKind(true)).size(), bound - 28);
  // Offset 13 is just behind the opening kind tag, so the document stays well formed and its
  // length is the only reason left to refuse it.
  xml.insert(13, "x");
  EXPECT_EQ(Parse(xml), nullptr);
  EXPECT_NE(std::string(KRSearch_LastError()).find("longer than the limit of 1048576 bytes"),
            std::string::npos)
      << KRSearch_LastError();
}

// 100000 levels, all properly closed. At 700015 bytes the text is below the size limit, so the
// length cannot be what gets it refused.
TEST(HostileInputNesting, DeepNestingIsRefusedWithoutRecursion) {
  std::string xml = "<query>";
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  xml += "</query>";
  EXPECT_EQ(Parse(xml), nullptr);
  std::vector<ReadHit> read;
  // Cuts off the 7 bytes of the opening query tag and the 8 of the closing one, 15 together, and
  // puts the hit list's root in their place.
  std::string hits = "<hits>" + xml.substr(7, xml.size() - 15) + "</hits>";
  EXPECT_NE(KRSearch_ReadHitListXML(hits.c_str(), CollectHit, &read), 0);
}

TEST(HostileInputBytes, EveryPrefixOfAValidDocumentIsHandled) {
  // Every truncation of a document using most features fails or parses, and never crashes.
  const std::string xml =
      "<?xml version=\"1.0\"?><query optionA=\"true\"><domain name=\"P&amp;\"><attribute "
      "name=\"a\" value=\"&#x1F600;\"/></domain><kind><![CDATA[K]]></kind><!-- c -->"
      "<terms><term>\xF0\x9F\x98\x80</term></terms></query>";
  for (size_t length = 0; length < xml.size(); ++length) {
    // Null is expected for each length, since the last byte closes the document element and no
    // shorter text is complete. Some cuts fall inside the four-byte character or inside a
    // reference.
    EXPECT_EQ(Parse(xml.substr(0, length)), nullptr) << length;
  }
  // The whole text must parse, or the refusals above would prove nothing about truncation.
  EXPECT_NE(Parse(xml), nullptr) << KRSearch_LastError();
}

}  // namespace
}  // namespace krsearch_test
