// The catalog reader's two ways of reading a line: the quick path takes only lines the general
// path accepts, and reads them into the same fields.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog_internal.h"

namespace tyrt {
namespace {

std::string Described(const CatalogLine& line) {
  return std::to_string(line.what) + " " + std::to_string(static_cast<int>(line.kind)) + " [" +
         std::string(line.title) + "] [" + std::string(line.location) + "] [" +
         std::string(line.category) + "] [" + std::string(line.keywords) + "]";
}

// Reads `line` both ways; returns whether the quick path took it.
bool ExpectSameRecord(const std::string& line) {
  QuickLine quick;
  LineGrammar grammar;
  CatalogLine quickRead;
  CatalogLine generalRead;
  const std::string reason = grammar.Read(line, generalRead);
  if (!quick.Read(line, quickRead)) return false;
  EXPECT_EQ(reason, "") << "the quick path took a refused line: " << line;
  EXPECT_EQ(Described(quickRead), Described(generalRead)) << line;
  EXPECT_TRUE(quickRead == generalRead) << line;
  EXPECT_EQ(quick.beyondAscii(), !grammar.printable()) << line;
  return true;
}

TEST(CatalogLines, TheQuickPathReadsWhatTheGeneralPathReads) {
  struct Case {
    const char* line;
    bool quick;  // the quick path takes it
  };
  const Case kCases[] = {
      {"function | Build Array | Programming/Array | Array", true},
      {"control|Knob|Controls/Numeric|Numeric", true},
      {"FUNCTION | Build Array | A/B | Array | build, make", true},
      {"Control  |  Two  Blanks  |  A / B  |  C  |  k1 ,, k2 ", true},
      {"function | Öffnen Datei | Datei/Öffnen | Datei | öffnen", true},
      {"function | A title long enough to fill several blocks of sixteen bytes | "
       "Some/Long/Location/Path | Category | one, two, three, four",
       true},
      {"function | T | L | C | K | extra", false},  // too many fields
      {"function | T | L", false},                  // missing category
      {"hide | Category", false},
      {"# function | T | L | C", false},
      {"function | T\\|U | L | C", false},  // an escape
      {"function | T | /L | C", false},     // an empty segment
      {"function | T | L/ /M | C", false},
      {"function | T | L/ | C", false},
      {"functio | T | L | C", false},
      {"function\t| T | L | C", false},  // a tab: the general path reads it
      {"function | T | L | C\x7F", false},
      {"function | \xC3 | L | C", false},  // invalid UTF-8
      {"", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(ExpectSameRecord(c.line), c.quick) << c.line;
}

// Lines made of the pieces that the two paths tell apart, at random (seeded): every line the
// quick path takes, the general path reads alike.
TEST(CatalogLines, RandomLinesReadAlike) {
  const std::vector<std::string> pieces = {
      "function", "control", "Function", "hide", "|",  "|",          "|",
      " ",        " ",       "  ",       "/",    "a",  "Zb",         "ö",
      "日本",     ",",       "#",        "\t",   "\\", "xyzzyxyzzy", "0123456789abcdef"};
  std::mt19937 random(26);
  size_t taken = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string line = random() % 2 == 0 ? "function | " : "";
    const size_t count = 1 + random() % 24;
    for (size_t i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    if (line.size() > kMaxCatalogLineBytes) continue;
    taken += ExpectSameRecord(line);
  }
  EXPECT_GT(taken, 100u);  // the quick path took enough lines for the comparison to count
}

}  // namespace
}  // namespace tyrt
