// The shared UTF-8 decoders, encoder, validator and cut, and the UTF-16 beside them.
#include "utf8/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/utf16.h"
#include "utf8/xml_char.h"

namespace typs::utf8 {
namespace {

// A copy of `bytes` in a heap block of exactly its size, so that the AddressSanitizer build
// catches any read past the end of the text.
class ExactText {
 public:
  explicit ExactText(std::string_view bytes)
      : size_(bytes.size()), data_(new char[bytes.size() == 0 ? 1 : bytes.size()]) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// One row of the table below. The label becomes part of the test's name, so it must be unique
// within the suite and hold letters, digits and underscores alone.
struct IllFormed {
  const char* label;
  std::string text;
  size_t offset;  // where the first ill-formed sequence begins
  // Rows give the library's named constants, not literals of the same wording: EXPECT_EQ on two
  // const char* compares addresses, not text.
  const char* reason;
};

void PrintTo(const IllFormed& c, std::ostream* os) { *os << c.label; }

class IllFormedText : public testing::TestWithParam<IllFormed> {};

TEST_P(IllFormedText, IsReportedAtItsFirstByteWithItsReason) {
  const IllFormed& c = GetParam();
  const ExactText text(c.text);
  const std::optional<Error> error = FindError(text.view());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->offset, c.offset);
  EXPECT_EQ(error->reason, c.reason) << error->reason;

  const Decoded decoded = Decode(text.view(), c.offset);
  EXPECT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error, c.reason);
  EXPECT_EQ(decoded.length, 0u);
  EXPECT_EQ(decoded.code_point, 0u);
}

// The payload bits show why the rows fall where they do. C0 AF and E0 80 AF both carry 0x2F, which
// fits in one byte; E0 9F BF carries 0x7FF and F0 8F BF BF carries 0xFFFF, the largest values that
// still fit a shorter form. F4 90 80 80 is 0x110000, one past the last code point. Offsets count
// bytes: in after_good_text, 1 + 2 + 4 + 1 = 8.
INSTANTIATE_TEST_SUITE_P(
    Forms, IllFormedText,
    testing::Values(
        IllFormed{"overlong_C0", "\xC0\xAF", 0, kOverlong},
        IllFormed{"overlong_C1_alone", "\xC1", 0, kOverlong},
        IllFormed{"overlong_3", "\xE0\x80\xAF", 0, kOverlong},
        IllFormed{"overlong_3_max", "\xE0\x9F\xBF", 0, kOverlong},
        IllFormed{"overlong_4", "\xF0\x80\x80\xAF", 0, kOverlong},
        IllFormed{"overlong_4_max", "\xF0\x8F\xBF\xBF", 0, kOverlong},
        IllFormed{"high_surrogate", "\xED\xA0\x80", 0, kSurrogate},
        IllFormed{"low_surrogate", "\xED\xBF\xBF", 0, kSurrogate},
        IllFormed{"cesu_pair", "\xED\xA0\xBD\xED\xB8\x80", 0, kSurrogate},
        IllFormed{"above_10FFFF", "\xF4\x90\x80\x80", 0, kAboveMaximum},
        IllFormed{"lead_F5", "\xF5\x80\x80\x80", 0, kAboveMaximum},
        IllFormed{"lead_F7", "\xF7\xBF\xBF\xBF", 0, kAboveMaximum},
        IllFormed{"lead_F8", "\xF8\x88\x80\x80\x80", 0, kNeverOccurs},
        IllFormed{"byte_FE", "\xFE", 0, kNeverOccurs},
        IllFormed{"byte_FF", "\xFF", 0, kNeverOccurs},
        IllFormed{"lone_continuation", "\x80", 0, kStrayContinuation},
        IllFormed{"continuation_after_complete", "\xC3\xA9\xA9", 2, kStrayContinuation},
        IllFormed{"truncated_2_of_2", "\xC3", 0, kTruncated},
        IllFormed{"truncated_2_of_3", "\xE2\x82", 0, kTruncated},
        IllFormed{"truncated_3_of_4", "\xF0\x9F\x98", 0, kTruncated},
        IllFormed{"ascii_inside_sequence", "\xE2\x41\xAC", 0, kTruncated},
        // A cut sequence is truncated, whatever its second byte's range would have said.
        IllFormed{"cut_before_range_check", "\xE0\x41", 0, kTruncated},
        IllFormed{"cut_surrogate", "\xED\xA0", 0, kTruncated},
        IllFormed{"after_good_text", "a\xC3\xA9\xF0\x9F\x98\x80z\xED\xA0\x80", 8, kSurrogate},
        IllFormed{"first_of_two_faults", "ok\xFF\xC0\xAF", 2, kNeverOccurs},
        IllFormed{"at_the_very_end", "abc\xF4\x8F\xBF", 3, kTruncated}),
    [](const testing::TestParamInfo<IllFormed>& info) { return std::string(info.param.label); });

TEST(WellFormedText, BoundaryCodePointsEncodeAndDecodeExactly) {
  // The values sit at both ends of every encoded length and at both sides of the surrogate gap.
  // Zero is built with a count of 1 because a literal holding a zero byte would convert to an
  // empty string.
  struct Case {
    char32_t code_point;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},  // a noncharacter, but well-formed UTF-8
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // The leading x shows that Append adds to what is there, and makes Decode start at a position
    // other than 0.
    std::string encoded = "x";
    Append(c.code_point, &encoded);
    EXPECT_EQ(encoded, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.code_point);

    const ExactText text(encoded);
    const Decoded decoded = Decode(text.view(), 1);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.code_point, c.code_point);
    EXPECT_EQ(decoded.length, c.bytes.size());
    EXPECT_FALSE(FindError(text.view()).has_value());
  }
  EXPECT_FALSE(FindError("").has_value());
}

TEST(WellFormedText, EveryScalarValueRoundTrips) {
  std::string encoded;
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    // Jumps over the surrogates 0xD800 to 0xDFFF, which are not scalar values; 0x110000 - 0x800 =
    // 1,112,064 values remain.
    if (code_point == 0xD800) code_point = 0xE000;
    encoded.clear();
    Append(code_point, &encoded);
    const Decoded decoded = Decode(encoded, 0);
    ASSERT_TRUE(decoded.ok()) << std::hex << static_cast<unsigned>(code_point) << ": "
                              << decoded.error;
    ASSERT_EQ(decoded.code_point, code_point);
    ASSERT_EQ(decoded.length, encoded.size()) << std::hex << static_cast<unsigned>(code_point);
  }
}

// Accepts exactly the shortest forms of scalar values, judged from the arithmetic rather than
// from the byte ranges the decoder checks.
bool IsShortestFormOfScalar(std::string_view bytes) {
  // Plain char may be signed, in which case 0xC0 would compare as a negative number and pass for
  // ASCII. The function needs at least one byte.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // Reads the length off the high bits alone. 0 marks the continuation bytes 80 to BF and the
  // leads F8 to FF; C0, C1 and F5 to F7 get a length here and are refused further down by their
  // value.
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xC0 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF8 ? 4
                                                : 0;
  if (length == 0 || length > bytes.size()) return false;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // one byte it would be 0x3F and lose a bit of ASCII, hence the separate case.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return false;
    // A continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by length, with a filler at 0. C0 AF has length 2 and value 0x2F, which is below 0x80,
  // so it is refused as overlong.
  const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  return value >= minimum[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

TEST(Decoder, AcceptsExactlyTheShortestFormsForEveryLeadAndSecondByte) {
  for (int lead = 0; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      // The last tail ends in an ASCII byte, which lets a three-byte sequence succeed while a
      // four-byte one fails. With four bytes in all cases, no sequence is cut off by the end of
      // the text.
      for (const char* tail : {"\x80\x80", "\xBF\xBF", "\x80\x41"}) {
        const std::string bytes =
            std::string{static_cast<char>(lead), static_cast<char>(second)} + tail;
        const Decoded decoded = Decode(bytes, 0);
        ASSERT_EQ(decoded.ok(), IsShortestFormOfScalar(bytes))
            << std::hex << lead << " " << second << " " << (decoded.ok() ? "" : decoded.error);
        if (!decoded.ok()) continue;
        std::string again;
        Append(decoded.code_point, &again);
        ASSERT_EQ(again, bytes.substr(0, decoded.length)) << std::hex << lead << " " << second;
      }
    }
  }
}

TEST(PrefixLength, CutsOnlyBetweenSequences) {
  struct Case {
    std::string text;
    size_t limit;
    size_t expected;
  };
  // The letter b is a hexadecimal digit, so the literals are split before it; written together,
  // the escape for A9 would swallow the b. The z in other rows is no such digit.
  const Case cases[] = {
      {"abc", 5, 3},   // short enough: all of it
      {"abc", 3, 3},   // exactly the limit
      {"abcd", 2, 2},  // ASCII cuts anywhere
      {"a\xC3\xA9"
       "b",
       2, 1},  // not inside the two-byte e-acute
      {"a\xC3\xA9"
       "b",
       3, 3},                       // right after it
      {"\xF0\x9F\x98\x80z", 3, 0},  // a four-byte sequence cut anywhere: nothing
      {"\xF0\x9F\x98\x80z", 4, 4},
      {"\x80\x80\x80", 2, 0},  // stray continuation bytes never end a prefix
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrefixLength(ExactText(c.text).view(), c.limit), c.expected)
        << testing::PrintToString(c.text) << " limit " << c.limit;
  }
}

// The lenient readers: each ill-formed byte is one U+FFFD, and reading goes on at the next byte.
struct Lenient {
  const char* label;
  std::string text;
  std::u32string code_points;
  std::vector<size_t> offsets;  // of each code point's first byte
  // False as soon as one byte was ill-formed. It is needed beside the code points because a
  // genuine U+FFFD in the text reads the same as a replacement.
  bool valid;
};

void PrintTo(const Lenient& c, std::ostream* os) { *os << c.label; }

class LenientText : public testing::TestWithParam<Lenient> {};

TEST_P(LenientText, ReadsEachIllFormedByteAsOneReplacement) {
  const Lenient& c = GetParam();
  const ExactText text(c.text);

  std::u32string decoded;
  // Starts true and is shared by all calls of the loop; DecodeLenient clears it at an ill-formed
  // byte and otherwise leaves it as it is.
  bool valid = true;
  // DecodeLenient moves pos itself, by one for an ill-formed byte and by the whole sequence
  // otherwise, so the loop has no step of its own.
  for (size_t pos = 0; pos < text.view().size();)
    decoded += DecodeLenient(text.view(), pos, &valid);
  EXPECT_EQ(decoded, c.code_points);
  EXPECT_EQ(valid, c.valid);

  std::u32string iterated;
  std::vector<size_t> offsets;
  const CodePoints points(text.view());
  for (auto it = points.begin(); it != points.end(); ++it) {
    iterated += *it;
    offsets.push_back(it.offset());
  }
  EXPECT_EQ(iterated, c.code_points);
  EXPECT_EQ(offsets, c.offsets);

  std::u16string expected16 = u"<";
  for (char32_t point : c.code_points) typs::utf16::Append(point, &expected16);
  std::u16string converted = u"<";  // appended to, not replaced
  typs::utf16::AppendUtf8(text.view(), &converted);
  EXPECT_EQ(converted, expected16);
  EXPECT_EQ(u"<" + typs::utf16::FromUtf8(text.view()), expected16);
}

// A broken sequence gives as many replacements as it has bytes: E3 81 z is read as two U+FFFD and
// then z, since E3 fails first and 81 is then a stray continuation on its own.
INSTANTIATE_TEST_SUITE_P(
    Forms, LenientText,
    testing::Values(
        Lenient{"Empty", "", U"", {}, true}, Lenient{"Ascii", "ab", U"ab", {0, 1}, true},
        Lenient{"EveryLength",
                "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                U"A\u00E9\u20AC\U0001F600",
                {0, 1, 3, 6},
                true},
        Lenient{"ReplacementCharacterItself", "\xEF\xBF\xBD", U"\uFFFD", {0}, true},
        Lenient{"TruncatedInTheMiddle", "\xE3\x81z", U"\uFFFD\uFFFDz", {0, 1, 2}, false},
        Lenient{"TruncatedAtTheEnd", "a\xF0\x9F\x98", U"a\uFFFD\uFFFD\uFFFD", {0, 1, 2, 3}, false},
        Lenient{"Overlong", "\xC0\xAF!", U"\uFFFD\uFFFD!", {0, 1, 2}, false},
        Lenient{"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", {0, 1, 2}, false},
        Lenient{"StrayContinuation", "\x80x", U"\uFFFDx", {0, 1}, false},
        Lenient{"NeverOccurs", "\xFF\xF8", U"\uFFFD\uFFFD", {0, 1}, false}),
    [](const testing::TestParamInfo<Lenient>& info) { return std::string(info.param.label); });

TEST(Lenient, ValidIsOptionalAndNeverSetBackToTrue) {
  const std::string_view text = "\x80z";
  size_t pos = 0;
  EXPECT_EQ(DecodeLenient(text, pos), kReplacementCharacter);
  EXPECT_EQ(pos, 1u);
  // Begins false, and the well-formed z must leave it so. One flag can therefore cover many calls,
  // but the caller must set it to true before a new text.
  bool valid = false;
  EXPECT_EQ(DecodeLenient(text, pos, &valid), U'z');
  EXPECT_FALSE(valid);
}

TEST(Utf16, ScalarValuesBecomeOneUnitOrASurrogatePair) {
  std::u16string out;
  for (char32_t c : {U'A', U'\uFFFD', U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
    typs::utf16::Append(c, &out);
  }
  // The compiler writes the long escapes as surrogate pairs, so the literal holds 8 units: 1 + 1 +
  // 2 + 2 + 2.
  EXPECT_EQ(out, u"A\uFFFD\U00010000\U0001F600\U0010FFFF");
}

TEST(Utf16, DecodeReadsPairsWholeAndLoneSurrogatesAsReplacement) {
  struct Case {
    std::u16string text;
    std::u32string expected;
  };
  // Lone surrogates are given as char16_t values because a literal cannot spell them as universal
  // character names.
  const Case cases[] = {
      {u"A\U0001F600b", U"A\U0001F600b"},
      {std::u16string{u'x', char16_t{0xD83D}}, U"x\uFFFD"},                   // high at the end
      {std::u16string{char16_t{0xD83D}, u'y'}, U"\uFFFDy"},                   // high, then no low
      {std::u16string{char16_t{0xDE00}, char16_t{0xD83D}}, U"\uFFFD\uFFFD"},  // low first
      {u"\uFFFF\uE000", U"\uFFFF\uE000"},  // not surrogates: read as they are
  };
  for (const Case& c : cases) {
    std::u32string decoded;
    // Decode moves text past what it read; end keeps it from looking for a low surrogate behind a
    // high one that ends the text.
    const char16_t* text = c.text.data();
    const char16_t* end = text + c.text.size();
    while (text < end) decoded += typs::utf16::Decode(text, end);
    EXPECT_EQ(decoded, c.expected);
  }
}

TEST(XmlChar, AllowsExactlyTheCharactersOfXml) {
  for (char32_t c :
       {U'\t', U'\n', U'\r', U' ', U'\uD7FF', U'\uE000', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    EXPECT_TRUE(typs::xml::IsXmlChar(c)) << std::hex << static_cast<uint32_t>(c);
  }
  // Except for 0, each value lies directly beside an allowed one. U+FFFF is well-formed UTF-8 yet
  // refused here, so passing FindError does not make a text fit for XML.
  for (char32_t c : {char32_t{0}, char32_t{0x8}, char32_t{0x1F}, char32_t{0xD800}, char32_t{0xDFFF},
                     char32_t{0xFFFE}, char32_t{0xFFFF}, char32_t{0x110000}}) {
    EXPECT_FALSE(typs::xml::IsXmlChar(c)) << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace typs::utf8
