// Hits keep their own values, and the hit-list XML reads back bit for bit with a second parser.
#include <expat.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client_test_support.h"

namespace krsearch_test {
namespace {

using Attribute = std::pair<std::u16string, std::optional<std::u16string>>;

// Hits planned as plain data go through Build into a client hit list, through Render into XML, and
// through expat or the client's own reader back into ReadHit records, which ExpectSame compares
// with expected records made beside the plans. A plan lists its attributes in the order they are
// set, and a nullopt value is handed over as a null pointer, which must stay distinct from an
// empty string. Some tests refill one list after Clear, and one checks that rendered text outlives
// the list it came from.
struct HitPlan {
  double score;
  std::vector<Attribute> attributes;
};

// The returned pointer owns the list, and Add hands each hit to that list, so nothing here
// releases a hit. Failures are recorded with EXPECT because gtest's ASSERT macros return without a
// value and fit only void functions; a failed call therefore does not stop the build.
HitListPtr Build(const std::vector<HitPlan>& plans) {
  HitListPtr list(KRSearch_NewHitList());
  for (const HitPlan& plan : plans) {
    SearchHit* hit = KRSearch_NewHit();
    EXPECT_EQ(hit->SetScore(plan.score), 0);
    for (const auto& [name, value] : plan.attributes) {
      // The source strings are overwritten after each call, as a reused record would be.
      std::u16string name_copy = name;
      // An absent value still gets an empty copy, only so that there is a string to overwrite. The
      // pointer passed below depends on value itself, so null and u"" stay two different inputs.
      std::u16string value_copy = value.value_or(u"");
      EXPECT_EQ(hit->SetAttribute(name_copy.c_str(), value ? value_copy.c_str() : nullptr), 0);
      // Length and terminator stay as they were, so a hit that had kept the pointer instead of the
      // characters would see "Title" turn into "#####".
      std::fill(name_copy.begin(), name_copy.end(), u'#');
      std::fill(value_copy.begin(), value_copy.end(), u'#');
    }
    EXPECT_EQ(list->Add(hit), 0);
  }
  return list;
}

// XmlPtr adopts the text, so callers do not release it. The pointer starts as null: a conversion
// that fails without writing to it yields an empty XmlPtr, and since the failure is only recorded,
// a caller that goes on to read the text has to check for null first.
XmlPtr Render(SearchHitList* list) {
  char* xml = nullptr;
  EXPECT_EQ(KRSearch_ConvertHitListToXML(list, &xml), 0);
  return XmlPtr(xml);
}

// Reads hit-list XML with expat, which shares no code with the client.
class ExpatReader {
 public:
  // False when expat finds the document malformed.
  bool Read(const char* xml, std::vector<ReadHit>* hits) {
    // Hits are appended to the caller's vector, which must outlive the parse. bad_structure_ is
    // not reset here, so a reader serves one document.
    hits_ = hits;
    // An encoding given here overrides the one in the document's declaration, so the bytes are
    // decoded as UTF-8 whatever the text claims.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // Expat is a C library and calls a plain function; the user data is how the static Start gets
    // back to this object.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &ExpatReader::Start, nullptr);
    // The final argument marks this as the last piece of input, so a document that stops early is
    // an error and not a wait for more.
    bool ok = XML_Parse(parser, xml, static_cast<int>(std::strlen(xml)), 1) == XML_STATUS_OK;
    // The error code lives in the parser, so it has to be fetched before the parser is freed.
    if (!ok) error_ = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    // Well-formed XML with an unexpected element, an attribute ahead of the first hit or an
    // attribute without a name fails too; in that case error() is empty.
    return ok && !bad_structure_;
  }
  const std::string& error() const { return error_; }

 private:
  // Runs at each start tag. No end handler is set, so nesting is not checked: an attribute element
  // belongs to the hit opened last. Expat passes the XML attributes as alternating names and
  // values ended by a null pointer, hence the loops that step by two.
  static void Start(void* data, const XML_Char* element, const XML_Char** attributes) {
    auto* self = static_cast<ExpatReader*>(data);
    std::string name = element;
    if (name == "hit") {
      ReadHit& hit = self->hits_->emplace_back();
      for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        // strtod ignores case for infinities and NaN, so "INF" as the client writes it is read,
        // and "-0" keeps its sign.
        if (std::strcmp(a[0], "score") == 0) hit.score = std::strtod(a[1], nullptr);
      }
    } else if (name == "attribute") {
      // back() on an empty vector is undefined, so an attribute element before any hit is flagged
      // and dropped.
      if (self->hits_->empty()) self->bad_structure_ = true;
      if (self->hits_->empty()) return;
      ReadHit& hit = self->hits_->back();
      // Staying nullopt when the XML attribute is missing is what lets a null value be told from
      // an empty one after the round trip.
      std::optional<std::string> attribute_name, value;
      for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (std::strcmp(a[0], "name") == 0) attribute_name = a[1];
        if (std::strcmp(a[0], "value") == 0) value = a[1];
      }
      if (!attribute_name) self->bad_structure_ = true;
      // A missing name still pushes an entry, so that names and values keep the same length and
      // the same index means the same attribute.
      hit.names.push_back(attribute_name.value_or(""));
      hit.values.push_back(value);
    } else if (name != "hits") {
      self->bad_structure_ = true;
    }
  }

  std::vector<ReadHit>* hits_ = nullptr;
  bool bad_structure_ = false;
  std::string error_;
};

// Comparing bytes separates -0.0 from 0.0, which == calls equal, and fails on a difference in the
// last digit. NaN needs its own branch because its bits may differ after a trip through text.
bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;  // NaN is written without its payload
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The size check is an ASSERT because the loop indexes both vectors by the length of read. It
// leaves only this function, so the calling test goes on. Names and values are compared as whole
// vectors, which makes attribute order part of the check.
void ExpectSame(const std::vector<ReadHit>& read, const std::vector<ReadHit>& expected,
                const char* reader) {
  ASSERT_EQ(read.size(), expected.size()) << reader;
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(SameBits(read[i].score, expected[i].score))
        << reader << " hit " << i << ": " << read[i].score << " vs " << expected[i].score;
    EXPECT_EQ(read[i].names, expected[i].names) << reader << " hit " << i;
    EXPECT_EQ(read[i].values, expected[i].values) << reader << " hit " << i;
  }
}

// Every value twice: once as set, once as UTF-8 as it must read back.
struct ValueCase {
  // Passed as a NUL-terminated string, so no case can hold U+0000.
  std::u16string set;
  std::string read;
};

// Covers markup characters, white space that a parser would turn into spaces unless it is written
// as references, controls XML 1.0 forbids, broken surrogates, and both sides of the UTF-8 length
// steps such as U+07FF and U+0800. Each forbidden or unpaired unit reads back as one U+FFFD, bytes
// EF BF BD. In "two highs", the first D83D stands alone and is replaced, while D83D DE00 is a
// pair: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, bytes F0 9F 98 80.
const ValueCase kAwkwardValues[] = {
    {u"", ""},
    {u"plain text", "plain text"},
    {u"&<>\"'", "&<>\"'"},
    {u"&amp; &lt; &#65;", "&amp; &lt; &#65;"},
    {u"tab\tline\ncr\rcrlf\r\n", "tab\tline\ncr\rcrlf\r\n"},
    {u"  two  spaces  ", "  two  spaces  "},
    {u"\x01\x08\x0B\x0C\x1F", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {u"\x7F\x85\x9F", "\x7F\xC2\x85\xC2\x9F"},
    {u"lone high \xD83D!", "lone high \xEF\xBF\xBD!"},
    {u"lone low \xDE00!", "lone low \xEF\xBF\xBD!"},
    {u"high at end \xD83D", "high at end \xEF\xBF\xBD"},
    {u"reversed \xDE00\xD83D", "reversed \xEF\xBF\xBD\xEF\xBF\xBD"},
    {u"two highs \xD83D\xD83D\xDE00", "two highs \xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {u"\U0001F600\U00010000\U0010FFFF", "\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {u"\u00E9\u07FF\u0800\u20AC\uD7FF\uE000\uFFFD",
     "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC"
     "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
    {u"\uFFFE\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {u"]]> <!-- --> <![CDATA[", "]]> <!-- --> <![CDATA["},
};

// Values for which too few digits, a lost sign or a flushed denormal would change the bits:
// 0.30000000000000004, for example, becomes 0.3 if written with 16 significant digits.
const double kAwkwardScores[] = {
    0.0,
    -0.0,
    0.1,
    1.0 / 3.0,
    -2.5,
    DBL_MIN,
    DBL_MIN / 3,  // denormal
    std::numeric_limits<double>::denorm_min(),
    DBL_MAX,
    -DBL_MAX,
    1e308,
    1e21,
    123456789012345678.0,
    0.30000000000000004,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

// One hit per score, with the awkward texts used as names as well as values. plans and expected
// grow in step, so that index i means the same hit in both.
TEST(HitRendering, AwkwardValuesAndScoresReadBackExactlyWithBothParsers) {
  std::vector<HitPlan> plans;
  std::vector<ReadHit> expected;
  for (size_t i = 0; i < std::size(kAwkwardScores); ++i) {
    HitPlan& plan = plans.emplace_back();
    ReadHit& want = expected.emplace_back();
    plan.score = want.score = kAwkwardScores[i];
    // Starting at i % 3 and stepping by two varies which texts are names without repeating a name
    // within a hit, which the client's reader would refuse. The value is the next text, wrapping
    // at the end: for i = 0 the names are texts 0, 2, up to 16, and name 16 takes value (16 + 1) %
    // 17 = 0, the empty string.
    for (size_t v = i % 3; v < std::size(kAwkwardValues); v += 2) {
      // Names take the same escaping as values; a null value stays distinct from "".
      plan.attributes.push_back(
          {kAwkwardValues[v].set, kAwkwardValues[(v + 1) % std::size(kAwkwardValues)].set});
      want.names.push_back(kAwkwardValues[v].read);
      want.values.push_back(kAwkwardValues[(v + 1) % std::size(kAwkwardValues)].read);
    }
    // Each hit ends with a null value, so the distinction from "" is checked beside every score.
    plan.attributes.push_back({u"no value", std::nullopt});
    want.names.push_back("no value");
    want.values.push_back(std::nullopt);
  }
  HitListPtr list = Build(plans);
  XmlPtr xml = Render(list.get());
  // The reader takes strlen of this text, and the failure message prints it, so a null must stop
  // the test here.
  ASSERT_NE(xml, nullptr);

  std::vector<ReadHit> by_expat;
  ExpatReader expat;
  ASSERT_TRUE(expat.Read(xml.get(), &by_expat)) << expat.error() << "\n" << xml.get();
  ExpectSame(by_expat, expected, "expat");

  std::vector<ReadHit> by_client;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &by_client), 0) << KRSearch_LastError();
  // A successful read leaves the last error empty, not merely unread.
  EXPECT_STREQ(KRSearch_LastError(), "");
  ExpectSame(by_client, expected, "KRSearch_ReadHitListXML");
}

// Pins the exact bytes, which the round-trip tests cannot do: they would accept any spelling that
// both parsers understand. A null value drops the value attribute altogether, a hit without
// attributes still gets separate start and end tags, negative zero is "-0", and infinity is "INF".
TEST(HitRendering, WritesTheDocumentedForm) {
  HitListPtr list = Build({{0.5, {{u"Domain", u"Palette"}, {u"Title", std::nullopt}}},
                           {-0.0, {}},
                           {std::numeric_limits<double>::infinity(), {{u"a\"b", u"<&>"}}}});
  XmlPtr xml = Render(list.get());
  EXPECT_STREQ(xml.get(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n"
               "<hit score=\"0.5\"><attribute name=\"Domain\" value=\"Palette\"/>"
               "<attribute name=\"Title\"/></hit>\n"
               "<hit score=\"-0\"></hit>\n"
               "<hit score=\"INF\"><attribute name=\"a&quot;b\" value=\"&lt;&amp;&gt;\"/></hit>\n"
               "</hits>\n");
}

// An empty list is valid and renders as an empty hits element that reads back as no hits. Null
// arguments are refused with a nonzero code, while releasing null succeeds.
TEST(HitRendering, EmptyListAndNullArguments) {
  HitListPtr list(KRSearch_NewHitList());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsEmpty());
  XmlPtr xml = Render(list.get());
  EXPECT_STREQ(xml.get(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n</hits>\n");
  std::vector<ReadHit> read;
  EXPECT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0);
  EXPECT_TRUE(read.empty());

  // Starts as a non-null value that is never dereferenced, so the check below proves that the
  // failing call wrote null.
  char* out = reinterpret_cast<char*>(0x1);
  EXPECT_NE(KRSearch_ConvertHitListToXML(nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(KRSearch_ConvertHitListToXML(list.get(), nullptr), 0);
  EXPECT_NE(list->Add(nullptr), 0);
  // The refused Add must leave the list as empty as it was.
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(KRSearch_ReleaseHitList(nullptr), 0);
  EXPECT_EQ(KRSearch_Release(nullptr), 0);
  EXPECT_NE(KRSearch_ReadHitListXML(nullptr, CollectHit, &read), 0);
  EXPECT_NE(KRSearch_ReadHitListXML(xml.get(), nullptr, nullptr), 0);
}

// Setting a name again replaces its value where the name was first set. Here A grows, C goes from
// null to empty and B from a value to null, and the order stays A, B, C. An empty name is a real
// name and comes last; only a null name is refused.
TEST(HitAttributes, NullNameIgnoredRepeatedNameReplacedInPlace) {
  HitListPtr list(KRSearch_NewHitList());
  SearchHit* hit = KRSearch_NewHit();
  EXPECT_NE(hit->SetAttribute(nullptr, u"x"), 0);
  EXPECT_EQ(hit->SetAttribute(u"A", u"first"), 0);
  EXPECT_EQ(hit->SetAttribute(u"B", u"b"), 0);
  EXPECT_EQ(hit->SetAttribute(u"C", nullptr), 0);
  EXPECT_EQ(hit->SetAttribute(u"A", u"a much longer replacement value"), 0);
  EXPECT_EQ(hit->SetAttribute(u"C", u""), 0);
  EXPECT_EQ(hit->SetAttribute(u"B", nullptr), 0);
  EXPECT_EQ(hit->SetAttribute(u"", u"empty name"), 0);
  EXPECT_EQ(list->Add(hit), 0);
  EXPECT_FALSE(list->IsEmpty());
  // Adding the same hit again would free it twice: refused and ignored.
  EXPECT_NE(list->Add(hit), 0);
  XmlPtr xml = Render(list.get());
  std::vector<ReadHit> read;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0) << KRSearch_LastError();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].score, 0.0);  // never set
  EXPECT_EQ(read[0].names, (std::vector<std::string>{"A", "B", "C", ""}));
  EXPECT_EQ(read[0].values,
            (std::vector<std::optional<std::string>>{"a much longer replacement value",
                                                     std::nullopt, "", "empty name"}));
}

// A single hit with 300 attributes, whose values hold 0, 7, 14 up to 2093 units, 313950 in all, so
// storage has to grow many times without losing what was set earlier.
TEST(HitAttributes, ManyAndLongValuesGrowTheBuffer) {
  std::vector<Attribute> attributes;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::u16string value(static_cast<size_t>(i * 7), u'v');
    // Letter and number of x's together make each name unique: i = 27 gives letter B (27 % 26 = 1)
    // and two x's (27 / 26 + 1), so "nBxx". A repeated name would replace a value and leave fewer
    // than 300.
    attributes.push_back({u"n" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(static_cast<size_t>(i / 26 + 1), u'x'),
                          value});
  }
  HitListPtr list = Build({{1.0, attributes}});
  XmlPtr xml = Render(list.get());
  std::vector<ReadHit> read;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0) << KRSearch_LastError();
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].names.size(), attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    EXPECT_EQ(read[0].names[i], Utf8(attributes[i].first));
    EXPECT_EQ(read[0].values[i], Utf8(*attributes[i].second));
  }
}

// A value's characters are written in runs where nothing needs escaping: every length around
// such a run, with one character that does at every position, across many hits.
TEST(HitRendering, EscapesAtEveryPositionOfLongValuesReadBackAfterClearToo) {
  struct Special {
    std::u16string set;
    std::string read;
  };
  const Special specials[] = {{u"&", "&"},
                              {u"<", "<"},
                              {u"\"", "\""},
                              {u"\t", "\t"},
                              {u"\x01", "\xEF\xBF\xBD"},
                              {u"\u00E9", "\xC3\xA9"},
                              {u"\u20AC", "\xE2\x82\xAC"},
                              {u"\U0001F600", "\xF0\x9F\x98\x80"},
                              {u"\xD83D", "\xEF\xBF\xBD"},
                              {u"\x7F", "\x7F"}};
  std::vector<HitPlan> plans;
  std::vector<ReadHit> expected;
  for (int round = 0; round < 8; ++round) {
    for (size_t length = 0; length <= 20; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        // The sum shifts the choice by one each round, so one position meets eight of the ten
        // specials. With length 3, at 1 and round 0 the index is 4: the value is 'a', U+0001, 'a',
        // and U+FFFD is expected in the middle.
        const Special& special = specials[(length + at + round) % std::size(specials)];
        std::u16string value(length, u'a');
        std::string read(length, 'a');
        if (at < length) {
          value.replace(at, 1, special.set);
          read.replace(at, 1, special.read);
        }
        HitPlan& plan = plans.emplace_back();
        ReadHit& want = expected.emplace_back();
        // Sevenths rarely have a short decimal form, and the count gives each hit its own score,
        // so a hit out of place is noticed.
        plan.score = want.score = static_cast<double>(plans.size()) / 7;
        // Doubling the value puts its end directly before its start. The expected text can simply
        // be doubled as well because none of the values begins with a low surrogate, which would
        // join a lone high one before it into a pair.
        plan.attributes = {{u"Title", value}, {u"Location", value + value}};
        want.names = {"Title", "Location"};
        want.values = {read, read + read};
      }
    }
  }
  HitListPtr list = Build(plans);
  XmlPtr xml = Render(list.get());
  std::vector<ReadHit> read;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0) << KRSearch_LastError();
  ExpectSame(read, expected, "KRSearch_ReadHitListXML");

  // A list that was cleared writes the same bytes as a new one, from the memory it kept.
  ASSERT_EQ(list->Clear(), 0);
  for (const HitPlan& plan : plans) {
    SearchHit* hit = KRSearch_NewHit();
    hit->SetScore(plan.score);
    // The value is dereferenced without a check because the plans of this test hold no nullopt.
    for (const auto& [name, value] : plan.attributes)
      hit->SetAttribute(name.c_str(), value->c_str());
    ASSERT_EQ(list->Add(hit), 0);
  }
  XmlPtr again = Render(list.get());
  EXPECT_STREQ(again.get(), xml.get());
}

// Hits of very different sizes across batches of one list: a hit too large for the memory a
// Clear kept goes past it, and the next Clear must still drop everything.
TEST(HitListLifetime, BatchesOfLargeAndSmallHitsWriteOnlyTheirOwnHits) {
  const std::vector<std::vector<size_t>> batches = {
      {10, 40000, 100000}, {10, 75000}, {10, 120000}, {10}, {200000, 10}};
  HitListPtr list(KRSearch_NewHitList());
  for (size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE(b);
    std::vector<HitPlan> plans;
    for (size_t units : batches[b]) {
      plans.push_back({static_cast<double>(units), {{u"Title", std::u16string(units, u'x')}}});
    }
    // Runs before the first batch too, so clearing a list that never held a hit must also succeed.
    ASSERT_EQ(list->Clear(), 0);
    for (const HitPlan& plan : plans) {
      SearchHit* hit = KRSearch_NewHit();
      hit->SetScore(plan.score);
      hit->SetAttribute(plan.attributes[0].first.c_str(), plan.attributes[0].second->c_str());
      ASSERT_EQ(list->Add(hit), 0);
    }
    XmlPtr xml = Render(list.get());
    HitListPtr fresh = Build(plans);
    XmlPtr expected = Render(fresh.get());
    EXPECT_STREQ(xml.get(), expected.get());
  }
}

// Names and values are read several units at a time: text that ends just before a page the
// process cannot read must still be read up to its NUL and no further.
TEST(HitAttributes, TextEndingAtAnUnreadablePageIsReadUpToItsEnd) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two mappings, each a readable page followed by one that is not.
  auto* names = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  // Names and values need separate mappings: one SetAttribute call receives both, and both have to
  // end exactly at a page boundary.
  auto* values = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(names, MAP_FAILED);
  ASSERT_NE(values, MAP_FAILED);
  ASSERT_EQ(mprotect(names + page, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(values + page, page, PROT_NONE), 0);
  // The text written as the page's last units, NUL last.
  auto at_edge = [page](char* mapping, const std::u16string& text) {
    auto* end = reinterpret_cast<char16_t*>(mapping + page);
    char16_t* start = end - (text.size() + 1);
    std::copy(text.begin(), text.end(), start);
    start[text.size()] = 0;
    return start;
  };
  // The lone high surrogate comes last in its value, so the unit after it, which decides whether
  // it has a partner, is the NUL at the very edge.
  const std::u16string specials[] = {u"", u"&", u"\t", u"\u00E9", u"\U0001F600", u"\xD83D"};
  std::vector<HitPlan> plans;
  HitListPtr edge_list(KRSearch_NewHitList());
  for (size_t length = 0; length <= 20; ++length) {
    for (const std::u16string& special : specials) {
      std::u16string name(length, u'n');
      std::u16string value = std::u16string(length, u'v') + special;
      HitPlan& plan = plans.emplace_back();
      plan.score = static_cast<double>(length);
      plan.attributes = {{name, value}};
      SearchHit* hit = KRSearch_NewHit();
      hit->SetScore(plan.score);
      ASSERT_EQ(hit->SetAttribute(at_edge(names, name), at_edge(values, value)), 0);
      ASSERT_EQ(edge_list->Add(hit), 0);
    }
  }
  XmlPtr from_edge = Render(edge_list.get());
  HitListPtr plain_list = Build(plans);
  XmlPtr from_plain = Render(plain_list.get());
  EXPECT_STREQ(from_edge.get(), from_plain.get());
  munmap(names, 2 * page);
  munmap(values, 2 * page);
}

// Setting names again in any order, with values that grow, shrink, vanish and come back, keeps
// each attribute where its name was first set, with the value last set; long names too.
TEST(HitAttributes, ReplacedValuesKeepTheirPlacesAmongOthers) {
  const std::u16string long_name(200, u'L');
  // The 40-unit name is a prefix of the 200-unit one, so a comparison that stops at the shorter
  // length would mix them up.
  const std::u16string names[] = {
      u"a", u"bb", u"Location", u"Category", long_name.substr(0, 40), long_name};
  const std::optional<std::u16string> values[] = {
      std::nullopt,
      u"",
      u"x",
      u"&<>\"",
      std::u16string(300, u'w') + u"\u00E9&",
      std::u16string(2000, u'\u20AC'),
  };
  // A fixed seed gives the same sequence in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits by definition. The upper half is used because the low
  // bits of such a generator repeat after short periods. The first draw is 54236, and 54236 % 6 =
  // 2 picks "Location".
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  HitListPtr list(KRSearch_NewHitList());
  std::vector<ReadHit> expected;
  for (int round = 0; round < 40; ++round) {
    SearchHit* hit = KRSearch_NewHit();
    // A vector searched in order, not a map, because the order in which names were first set is
    // part of what is expected.
    std::vector<std::pair<std::u16string, std::optional<std::u16string>>> model;
    for (int step = 0; step < 30; ++step) {
      const std::u16string& name = names[next(std::size(names))];
      const std::optional<std::u16string>& value = values[next(std::size(values))];
      ASSERT_EQ(hit->SetAttribute(name.c_str(), value ? value->c_str() : nullptr), 0);
      auto found = std::find_if(model.begin(), model.end(),
                                [&](const auto& attribute) { return attribute.first == name; });
      if (found == model.end()) {
        model.emplace_back(name, value);
      } else {
        found->second = value;
      }
    }
    ASSERT_EQ(list->Add(hit), 0);
    ReadHit& want = expected.emplace_back();
    for (const auto& [name, value] : model) {
      want.names.push_back(Utf8(name));
      want.values.push_back(value ? std::optional<std::string>(Utf8(*value)) : std::nullopt);
    }
  }
  XmlPtr xml = Render(list.get());
  std::vector<ReadHit> read;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0) << KRSearch_LastError();
  ExpectSame(read, expected, "KRSearch_ReadHitListXML");
}

// Hits built one after another on one thread reuse one object: each must have exactly its own
// names, whether they are those of the hit before, a prefix or an extension of them, in
// another order, fewer, more, or set twice.
TEST(HitAttributes, EachHitHasItsOwnNamesWhateverTheHitBeforeHad) {
  const std::vector<std::vector<std::u16string>> name_lists = {
      {u"Domain", u"Location", u"Title"},
      {u"Domain", u"Location", u"Title"},
      {u"Domain", u"Locat", u"Title"},
      {u"Domain", u"Locations", u"Title"},
      {u"Domain", u"Domain", u"Title"},
      {u"Domain"},
      {u"Domain", u"Location", u"Title", u"IsDuplicateName"},
      {u"Title", u"Domain", u"Location"},
      {},
      {u"Domain", u"Location", u"Title"},
      {u"", u"Location"},
      {u"Domain", u"Location", u"Title", u"Location"},
  };
  HitListPtr list(KRSearch_NewHitList());
  std::vector<ReadHit> expected;
  for (size_t h = 0; h < name_lists.size(); ++h) {
    SearchHit* hit = KRSearch_NewHit();
    ReadHit& want = expected.emplace_back();
    for (size_t a = 0; a < name_lists[h].size(); ++a) {
      const std::u16string& name = name_lists[h][a];
      // The length grows with hit and position, so a value left over from the hit before would
      // differ. In hit 4 the first "Domain" has four x's and the second five; the second must win
      // and stay in first place.
      const std::u16string value = u"v" + std::u16string(h + a, u'x');
      ASSERT_EQ(hit->SetAttribute(name.c_str(), value.c_str()), 0);
      auto found = std::find(want.names.begin(), want.names.end(), Utf8(name));
      if (found == want.names.end()) {
        want.names.push_back(Utf8(name));
        want.values.emplace_back(Utf8(value));
      } else {
        // Same rule as in the client: a repeated name changes the value at its first position and
        // adds no entry.
        want.values[static_cast<size_t>(found - want.names.begin())] = Utf8(value);
      }
    }
    ASSERT_EQ(list->Add(hit), 0);
  }
  XmlPtr xml = Render(list.get());
  std::vector<ReadHit> read;
  ASSERT_EQ(KRSearch_ReadHitListXML(xml.get(), CollectHit, &read), 0) << KRSearch_LastError();
  ExpectSame(read, expected, "KRSearch_ReadHitListXML");
}

// Add closes the hit to changes. The pointer is still usable while the list lives, but both
// setters and a second Add answer with an error, and the rendering shows the old title and the
// score 0 that was never set.
TEST(HitAttributes, AHitOnceAddedIsNoLongerChanged) {
  HitListPtr list(KRSearch_NewHitList());
  SearchHit* hit = KRSearch_NewHit();
  ASSERT_EQ(hit->SetAttribute(u"Title", u"kept"), 0);
  ASSERT_EQ(list->Add(hit), 0);
  EXPECT_NE(hit->SetAttribute(u"Title", u"changed"), 0);
  EXPECT_NE(hit->SetScore(5), 0);
  EXPECT_NE(list->Add(hit), 0);
  XmlPtr xml = Render(list.get());
  EXPECT_NE(std::strstr(xml.get(), "<hit score=\"0\"><attribute name=\"Title\" value=\"kept\"/>"),
            nullptr)
      << xml.get();
}

// The three texts are taken before, between and after changes to the list, and each must keep what
// the list held at that moment.
TEST(HitListLifetime, XmlOutlivesClearAndRelease) {
  HitListPtr list = Build({{0.25, {{u"Title", u"kept"}}}});
  XmlPtr first = Render(list.get());
  EXPECT_EQ(list->Clear(), 0);
  EXPECT_TRUE(list->IsEmpty());
  XmlPtr cleared = Render(list.get());
  EXPECT_STREQ(cleared.get(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n</hits>\n");
  // The list takes hits again after a clear.
  SearchHit* hit = KRSearch_NewHit();
  hit->SetScore(2);
  EXPECT_EQ(list->Add(hit), 0);
  XmlPtr second = Render(list.get());
  // The list is released before the first and last texts are read, which is the point of the test:
  // they may not refer to its memory.
  list.reset();
  EXPECT_NE(
      std::strstr(first.get(), "<hit score=\"0.25\"><attribute name=\"Title\" value=\"kept\"/>"),
      nullptr);
  EXPECT_NE(std::strstr(second.get(), "<hit score=\"2\"></hit>"), nullptr);
}

// The label becomes the test's name unchanged, so it has to be unique and made of letters, digits
// and underscores. reason_part is a fragment, which leaves the rest of the message free to change.
struct BadHitList {
  const char* label;
  const char* xml;
  const char* reason_part;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BadHitList& c, std::ostream* os) { *os << c.label; }

class HitListRefused : public testing::TestWithParam<BadHitList> {};

// The bad_score case has a good hit before the faulty one, so the reader may not pass on hits
// while it is still reading; it can do so only once the whole document has been accepted.
TEST_P(HitListRefused, ReportsNoHitAndAReason) {
  std::vector<ReadHit> read;
  EXPECT_NE(KRSearch_ReadHitListXML(GetParam().xml, CollectHit, &read), 0);
  EXPECT_TRUE(read.empty());  // not even the well-formed hits before the fault
  std::string reason = KRSearch_LastError();
  EXPECT_NE(reason.find(GetParam().reason_part), std::string::npos) << reason;
}

// The score grammar is narrower than strtod's, which would take "inf", "0x1p3", "+1" and " 1", and
// would turn 1e999 into infinity. Infinity is spelled "INF" in the rendered form, so lowercase is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Documents, HitListRefused,
    testing::Values(
        BadHitList{"wrong_root", "<query/>", "must be <hits>"},
        BadHitList{"no_score", "<hits><hit/></hits>", "needs a score"},
        BadHitList{"bad_score", "<hits><hit score=\"0.5\"/><hit score=\"x\"/></hits>",
                   "score is not a number"},
        BadHitList{"score_inf_lowercase", "<hits><hit score=\"inf\"/></hits>",
                   "score is not a number"},
        BadHitList{"score_hex", "<hits><hit score=\"0x1p3\"/></hits>", "score is not a number"},
        BadHitList{"score_plus", "<hits><hit score=\"+1\"/></hits>", "score is not a number"},
        BadHitList{"score_overflow", "<hits><hit score=\"1e999\"/></hits>",
                   "score is not a number"},
        BadHitList{"score_blank", "<hits><hit score=\" 1\"/></hits>", "score is not a number"},
        BadHitList{"attribute_without_name",
                   "<hits><hit score=\"1\"><attribute value=\"v\"/>"
                   "</hit></hits>",
                   "needs a name"},
        BadHitList{"duplicate_name",
                   "<hits><hit score=\"1\"><attribute name=\"a\"/>"
                   "<attribute name=\"a\"/></hit></hits>",
                   "given twice"},
        BadHitList{"unknown_element", "<hits><hit score=\"1\"><attr/></hit></hits>",
                   "unknown element"},
        BadHitList{"undefined_entity",
                   "<hits><hit score=\"1\"><attribute name=\"&e;\"/>"
                   "</hit></hits>",
                   "undefined entity"},
        BadHitList{"doctype", "<!DOCTYPE hits><hits/>", "DOCTYPE is refused"},
        BadHitList{"text_in_hit", "<hits><hit score=\"1\">x</hit></hits>", "text is not allowed"}),
    [](const testing::TestParamInfo<BadHitList>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace krsearch_test
