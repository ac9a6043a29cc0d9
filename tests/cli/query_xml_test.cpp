/*
 * Checks the XML query built from a search term and the reading of a ready-made query from disk.
 * BuildQueryXml is called both with a kind and a duplicates flag and with a whole QueryShape.
 * Terms that XML can hold must come out escaped, and others must raise a ToolError. ReadQueryFile
 * must return the bytes unchanged or say why it cannot.
 */
#include "shared/query_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shared/tool_error.h"

namespace palette_search {
namespace {

TEST(BuildQueryXmlTest, NamesKindAndDuplicateRule) {
  EXPECT_EQ(BuildQueryXml("add", typs::ResultKind::kControlAndFunction, false),
            "<query optionA=\"false\" optionB=\"false\">\n"
            "  <domain name=\"Palette\">\n"
            "    <attribute name=\"Duplicate\" value=\"false\"/>\n"
            "  </domain>\n"
            "  <kind>ControlAndFunction</kind>\n"
            "  <terms><term>add</term></terms>\n"
            "</query>\n");
  // The full layout is fixed above, so the other kinds are checked by the fragments that change.
  const std::string control = BuildQueryXml("x", typs::ResultKind::kControl, true);
  EXPECT_NE(control.find("<kind>Control</kind>"), std::string::npos);
  EXPECT_NE(control.find("name=\"Duplicate\" value=\"true\""), std::string::npos);
  EXPECT_NE(BuildQueryXml("x", typs::ResultKind::kFunction, false).find("<kind>Function</kind>"),
            std::string::npos);
}

TEST(BuildQueryXmlTest, CarriesTheHostOptions) {
  QueryShape shape;
  shape.kind = typs::ResultKind::kFunction;
  shape.matchKeywords = true;
  shape.wholeWords = true;
  // The sense is inverted in the output: asking for all categories writes FilterCategory as
  // "false". With the option off the attribute is left out, as the first test shows.
  shape.allCategories = true;
  EXPECT_EQ(BuildQueryXml("add", shape),
            "<query optionA=\"true\" optionB=\"true\">\n"
            "  <domain name=\"Palette\">\n"
            "    <attribute name=\"FilterCategory\" value=\"false\"/>\n"
            "    <attribute name=\"Duplicate\" value=\"false\"/>\n"
            "  </domain>\n"
            "  <kind>Function</kind>\n"
            "  <terms><term>add</term></terms>\n"
            "</query>\n");
}

// Carriage returns must be written as &#13;, since an XML parser would read a literal one as a
// newline. A term that looks like closing tags stays text inside its own element, so it cannot
// alter the kind.
TEST(BuildQueryXmlTest, EscapesTheTerm) {
  const struct {
    std::string term, escaped;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"it's\"", "&quot;it&apos;s&quot;"},
      {"]]>", "]]&gt;"},
      {"tab\tline\ncr\r", "tab&#9;line&#10;cr&#13;"},
      {"</term></terms><kind>Control</kind>",
       "&lt;/term&gt;&lt;/terms&gt;&lt;kind&gt;Control&lt;/kind&gt;"},
      {"\xe2\x88\x91 \xf0\x9f\x98\x80", "\xe2\x88\x91 \xf0\x9f\x98\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string xml = BuildQueryXml(c.term, typs::ResultKind::kControl, false);
    // The surrounding tags are part of the search string, so extra or lost characters at either
    // end fail too. An empty term must give an empty element with both tags.
    EXPECT_NE(xml.find("<term>" + c.escaped + "</term>"), std::string::npos) << xml;
  }
}

// XML 1.0 forbids NUL, bell and escape even as numeric references, so escaping cannot help.
// Malformed UTF-8 is refused here as well, whereas JsonString replaces it with U+FFFD.
TEST(BuildQueryXmlTest, RefusesTextThatXmlCannotCarry) {
  const std::string terms[] = {
      std::string("a\0b", 3), "bell\x07", "esc\x1b", "\xff", "a\x80", "\xed\xa0\x80",
      "\xef\xbf\xbe",  // U+FFFE
  };
  for (const std::string& term : terms) {
    try {
      BuildQueryXml(term, typs::ResultKind::kControl, false);
      ADD_FAILURE() << "accepted " << term;
    } catch (const ToolError& error) {
      // The term comes from the command line, hence the usage code; the file errors below use
      // kExitFailure.
      EXPECT_EQ(error.exitCode(), kExitUsage);
      EXPECT_EQ(std::string(error.what()).rfind("QUERY ", 0), 0u) << error.what();
    }
  }
}

TEST(ReadQueryFileTest, ReadsTheFileOrSaysWhyNot) {
  const std::string path = testing::TempDir() + "/query_xml_test.xml";
  { std::ofstream(path, std::ios::binary) << "<query/>\n"; }
  // The stream written above is a temporary that closes at the end of its statement, so the data
  // is on disk before this read.
  EXPECT_EQ(ReadQueryFile(path), "<query/>\n");
  { std::ofstream(path, std::ios::binary) << std::string("<query>\0</query>", 16); }
  // The explicit length of 16 covers 7 bytes of opening tag, the NUL and 8 bytes of closing tag;
  // without it the string would stop at the NUL.
  try {
    ReadQueryFile(path);
    ADD_FAILURE() << "accepted a NUL byte";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode(), kExitFailure);
    EXPECT_NE(std::string(error.what()).find("NUL byte"), std::string::npos);
  }
  // Removing the file cleans up and also sets up the last case, which needs this path to be
  // missing.
  std::remove(path.c_str());
  try {
    ReadQueryFile(path);
    ADD_FAILURE() << "read a missing file";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode(), kExitFailure);
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos);
  }
}

}  // namespace
}  // namespace palette_search
