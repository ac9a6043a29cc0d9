/*
 * Pins down how a search hit turns into output: scores, JSON and XML lines, and an aligned text
 * table, plus the escaping and width helpers beneath them. Most tests compare whole strings, so
 * attribute order, spacing and escapes are part of the contract. MakeHit builds the sample hits
 * that the JSON, XML and table tests feed to the formatters. Non-ASCII input is spelled as UTF-8
 * bytes, which lets a case hold malformed sequences too. The tests share no state and can run in
 * any order.
 */
#include "output/hit_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "output/display_width.h"
#include "shared/safe_text.h"

namespace palette_search {
namespace {

// The attribute order matters: the JSON and XML tests expect it unchanged in the output, and one
// table test erases Category by its index, 2. Title comes fourth here although the text table
// prints it first.
Hit MakeHit(double score, std::string title, std::string location, std::string category) {
  Hit hit;
  hit.score = score;
  hit.attributes = {{"Domain", "Palette"},
                    {"Location", std::move(location)},
                    {"Category", std::move(category)},
                    {"Title", std::move(title)},
                    {"IsDuplicateName", "false"}};
  return hit;
}

TEST(FormatScoreTest, ReadsBackExactly) {
  // Values that a fixed number of digits would spoil: 0.1 and 1/3 have no exact binary form,
  // 5e-324 is the smallest subnormal, and nextafter(1, 2) differs from 1 in the last bit alone.
  const double scores[] = {0.0,
                           1.0,
                           0.1,
                           1.0 / 3.0,
                           0.8333333333333334,
                           1e-300,
                           5e-324,
                           1e300,
                           -2.5,
                           std::nextafter(1.0, 2.0),
                           123456789.125,
                           std::numeric_limits<double>::max()};
  for (const double score : scores) {
    const std::string text = FormatScore(score);
    // Exact equality is intended; a tolerance would hide a lost digit.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), score) << text;
  }
  // Reading back exactly would also accept "0.50000000000000000", so these two lines require the
  // short form, without a trailing ".0" for whole numbers.
  EXPECT_EQ(FormatScore(0.5), "0.5");
  EXPECT_EQ(FormatScore(2.0), "2");
}

// NaN compares unequal to itself, so the read-back loop could not check it; the spelling is
// compared instead.
TEST(FormatScoreTest, NamesNonFiniteValues) {
  EXPECT_EQ(FormatScore(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(FormatScore(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(FormatScore(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(JsonStringTest, EscapesWhatJsonRequires) {
  // The input is a std::string so that the NUL case can carry its full five bytes; a plain char
  // pointer would end at the NUL.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1b[31m", "\"\\u001b[31m\""},
      {"\x7f", "\"\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"</script>", "\"</script>\""},
      // C1 controls and invisible format characters, which `jq -r` would print raw.
      {"\xc2\x9b"
       "2J \xc2\x85",
       "\"\\u009b2J \\u0085\""},
      {"Evil\xe2\x80\xaegnp \xe2\x81\xa6\xe2\x81\xa9 \xef\xbb\xbf",
       "\"Evil\\u202egnp \\u2066\\u2069 \\ufeff\""},
      {"tag\xf3\xa0\x80\x81", "\"tag\\udb40\\udc01\""},
      // Malformed UTF-8 (a lone continuation byte, a truncated sequence, an encoded
      // surrogate, an overlong slash) becomes U+FFFD so the document stays valid.
      {"a\x80z", "\"a\xef\xbf\xbdz\""},
      {"a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(JsonHitTest, WritesScoreThenAttributesUnderLowerCamelNames) {
  Hit hit = MakeHit(0.1, "Add \"2\"", "Functions/Numeric", "Numeric");
  // An attribute without a value keeps its key and gets null, which differs from an empty string.
  hit.attributes.emplace_back("Extra", std::nullopt);
  EXPECT_EQ(JsonHit(hit),
            "{\"score\": 0.1, \"domain\": \"Palette\", \"location\": \"Functions/Numeric\", "
            "\"category\": \"Numeric\", \"title\": \"Add \\\"2\\\"\", "
            "\"isDuplicateName\": false, \"extra\": null}");
  // JSON has no number for NaN, so the score turns into null rather than the "nan" that
  // FormatScore returns. Comparing rfind(prefix, 0) with 0 is a starts-with test.
  hit.score = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(JsonHit(hit).rfind("{\"score\": null, ", 0), 0u);
}

// The conversion depends on both the attribute name and the exact lower-case value. "TRUE" and the
// empty string remain JSON strings.
TEST(JsonHitTest, IsDuplicateNameIsABooleanOnlyForTrueAndFalse) {
  const struct {
    std::optional<std::string> value;
    std::string json;
  } cases[] = {{"true", "true"},
               {"false", "false"},
               {"TRUE", "\"TRUE\""},
               {"", "\"\""},
               {std::nullopt, "null"}};
  for (const auto& c : cases) {
    Hit hit;
    hit.score = 1;
    // Title gets the same value as a control: for "true" the flag is written as a bare true, while
    // the title stays the quoted string "true".
    hit.attributes = {{"IsDuplicateName", c.value}, {"Title", c.value}};
    const std::string title = c.value ? JsonString(*c.value) : "null";
    EXPECT_EQ(JsonHit(hit),
              "{\"score\": 1, \"isDuplicateName\": " + c.json + ", \"title\": " + title + "}");
  }
}

TEST(XmlHitTest, WritesOneHitLineAsTheSearchClientDoes) {
  // The title mixes markup characters with tab, newline and carriage return. Those three must come
  // out as numeric references, because an XML parser turns literal ones in an attribute value into
  // spaces.
  Hit hit = MakeHit(0.1, "A<b> & \"c\"\td\ne\rf", "L", "Caf\xc3\xa9 \xe2\x82\xac");
  // In XML a missing value is shown by leaving out the value attribute altogether, so a reader can
  // tell it from value="".
  hit.attributes.emplace_back("Extra", std::nullopt);
  EXPECT_EQ(XmlHit(hit),
            "<hit score=\"0.1\"><attribute name=\"Domain\" value=\"Palette\"/>"
            "<attribute name=\"Location\" value=\"L\"/>"
            "<attribute name=\"Category\" value=\"Caf\xc3\xa9 \xe2\x82\xac\"/>"
            "<attribute name=\"Title\" value=\"A&lt;b&gt; &amp; &quot;c&quot;&#9;d&#10;e&#13;f\"/>"
            "<attribute name=\"IsDuplicateName\" value=\"false\"/><attribute name=\"Extra\"/>"
            "</hit>\n");
  // XML spells the non-finite scores NaN, INF and -INF, the forms XML Schema uses for doubles,
  // unlike the lower-case names from FormatScore. Negative zero keeps its sign.
  const struct {
    double score;
    const char* text;
  } scores[] = {{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                {std::numeric_limits<double>::infinity(), "INF"},
                {-std::numeric_limits<double>::infinity(), "-INF"},
                {-0.0, "-0"},
                {1.0 / 3.0, "0.3333333333333333"},
                {5e-324, "5e-324"}};
  for (const auto& c : scores) {
    // A hit without attributes still gets separate opening and closing tags, not a self-closing
    // one.
    Hit bare;
    bare.score = c.score;
    EXPECT_EQ(XmlHit(bare), std::string("<hit score=\"") + c.text + "\"></hit>\n");
  }
}

// Width is neither the byte count nor the code point count: "Café €" has 9 bytes but takes 6
// columns, while two CJK ideographs have 6 bytes and take 4. Combining marks and the zero-width
// space add nothing.
TEST(DisplayWidthTest, CountsTerminalColumns) {
  const struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"Add", 3},
      {"Caf\xc3\xa9 \xe2\x82\xac", 6},  // precomposed é, euro sign
      {"Cafe\xcc\x81", 4},              // e + combining acute accent
      {"\xe4\xb8\xad\xe6\x96\x87", 4},  // two CJK ideographs
      {"\xef\xbc\xa1", 2},              // fullwidth A
      {"\xf0\x9f\x98\x80 ok", 5},       // an emoji, then three narrow columns
      {"a\xe2\x80\x8b"
       "b",
       2},            // zero-width space
      {"a\x80z", 3},  // a malformed byte shows as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TextTableTest, AlignsColumnsByDisplayWidth) {
  // The second title is the widest: 4 columns for the accented word, 1 for the space and 2 for the
  // emoji make 7. With the two-space gap the next column starts at 9, so the 4-column CJK title is
  // followed by 5 spaces.
  const std::vector<Hit> wide = {
      MakeHit(1, "\xe4\xb8\xad\xe6\x96\x87", "L", "C"),
      MakeHit(0.5, "Cafe\xcc\x81 \xf0\x9f\x98\x80", "L", "C"),
      MakeHit(0.25, "Add", "L", "C"),
  };
  EXPECT_EQ(TextTable(wide),
            "Title    Location  Category  Score\n"
            "\xe4\xb8\xad\xe6\x96\x87     L         C         1.000\n"
            "Cafe\xcc\x81 \xf0\x9f\x98\x80  L         C         0.500\n"
            "Add      L         C         0.250\n");
}

TEST(TextTableTest, AlignsNarrowTextByCharacters) {
  // A column is as wide as its widest cell, header included. "Quite a long title" sets the first
  // to 18, so "Café €" with its 6 columns gets 12 spaces of padding plus the gap of 2.
  const std::vector<Hit> hits = {
      MakeHit(1, "Add", "Functions/Numeric", "Numeric"),
      MakeHit(0.75, "Caf\xc3\xa9 \xe2\x82\xac", "Controls", "Numeric Controls"),
      MakeHit(0.43375, "Quite a long title", "L", "C"),
  };
  EXPECT_EQ(TextTable(hits),
            "Title               Location           Category          Score\n"
            "Add                 Functions/Numeric  Numeric           1.000\n"
            "Caf\xc3\xa9 \xe2\x82\xac              Controls           Numeric Controls  0.750\n"
            "Quite a long title  L                  C                 0.434\n");
}

// The table rounds for reading, whereas FormatScore keeps the digits needed to restore the value.
// Non-finite scores fall back to the same names as there.
TEST(TextTableTest, RoundsScoresToThreeDecimals) {
  EXPECT_EQ(TextScore(0.8666666666666667), "0.867");
  EXPECT_EQ(TextScore(0.41500000000000004), "0.415");
  EXPECT_EQ(TextScore(0), "0.000");
  EXPECT_EQ(TextScore(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(TextScore(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(TextTableTest, ShowsControlCharactersAsEscapes) {
  // A raw newline would split a table row and an escape sequence would act on the terminal, so
  // both are shown as text. A backslash is not doubled, which means the result is meant for
  // display and cannot be reliably turned back into the input.
  EXPECT_EQ(TextCell("two\nlines\tand \x1b[2J clear \\ \xc2\x9b"),
            "two\\nlines\\tand \\x1B[2J clear \\ \\x9B");
  Hit hit = MakeHit(2, "a\nb", "L", "C");
  // Index 2 is Category in the order MakeHit uses.
  hit.attributes.erase(hit.attributes.begin() + 2);  // no Category
  // The escaped title counts as four columns, since the width is taken after escaping. The missing
  // category leaves a blank cell: 9 spaces finish the Location column and 10 fill Category with
  // its gap, 19 in total.
  EXPECT_EQ(TextTable({hit}),
            "Title  Location  Category  Score\n"
            "a\\nb   L" +
                std::string(19, ' ') + "2.000\n");
}

TEST(SafeTextTest, EscapesControlAndInvisibleFormatCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain caf\xc3\xa9 \xe5\x8a\xa0 \\", "plain caf\xc3\xa9 \xe5\x8a\xa0 \\"},
      {"\x1b]0;t\x07 \x7f \xc2\x80\xc2\x9f", "\\x1B]0;t\\x07 \\x7F \\x80\\x9F"},
      {"a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},  // no-break space is visible
      // Bidi controls, isolates, the separators and the invisible ones.
      {"\xd8\x9c \xe2\x80\x8e\xe2\x80\x8f \xe2\x80\xaa\xe2\x80\xae \xe2\x81\xa6\xe2\x81\xa9",
       "\\u061C \\u200E\\u200F \\u202A\\u202E \\u2066\\u2069"},
      {"\xe2\x80\xa8\xe2\x80\xa9 \xe2\x80\x8b \xe2\x81\xa0 \xef\xbb\xbf \xc2\xad",
       "\\u2028\\u2029 \\u200B \\u2060 \\uFEFF \\u00AD"},
      {"\xf3\xa0\x80\x81\xf3\xa0\x81\xbf", "\\U000E0001\\U000E007F"},
      // The joiners of emoji sequences and of many scripts stay.
      {"\xe2\x80\x8c\xe2\x80\x8d", "\xe2\x80\x8c\xe2\x80\x8d"},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeText(c.in), c.out) << c.in;
  // Escaping is idempotent: an escape is plain ASCII.
  for (const auto& c : cases) EXPECT_EQ(SafeText(c.out), c.out) << c.in;
}

}  // namespace
}  // namespace palette_search
