// Palette hits: one hit per titled entry, with the score and the five attributes as the host
// left them.
#include "palette_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "client_double.h"

namespace {

using Attributes = std::vector<std::pair<std::u16string, std::optional<std::u16string>>>;

// These tests build a PaletteInfo on the stack, pass it to typs::MakePaletteHit and read the
// result back from the recording client rather than from the hit. Capture is the step between: it
// adds the hit to a list and returns the client's latest recorded addition. That record is shared
// by the whole process, so each test resets it before making hits.
PaletteInfo Entry(const char16_t* title, double relevance = 0.25) {
  PaletteInfo info{};
  info.relevance = relevance;
  info.title = title;
  info.location = u"Functions/Numeric";
  info.category = u"Numeric";
  info.isDuplicateName = u"false";
  info.reserved = reinterpret_cast<void*>(0xDEAD);  // never read
  return info;
}

// Adds `hit` to a list so the recording client captures what was set on it.
client_double::Hit Capture(SearchHit* hit) {
  SearchHitList* list = KRSearch_NewHitList();
  list->Add(hit);
  KRSearch_ReleaseHitList(list);
  return client_double::AddedHits().back();
}

TEST(PaletteHit, CarriesTheFiveAttributesInOrder) {
  client_double::Reset();
  const PaletteInfo info = Entry(u"Add");
  SearchHit* hit = typs::MakePaletteHit(&info);
  ASSERT_NE(hit, nullptr);
  const Attributes expected = {{u"Domain", u"Palette"},
                               {u"Location", u"Functions/Numeric"},
                               {u"Category", u"Numeric"},
                               {u"Title", u"Add"},
                               {u"IsDuplicateName", u"false"}};
  EXPECT_EQ(Capture(hit).attributes, expected);
  // Nothing here releases the hit directly, so a count of zero means that releasing the list also
  // disposed of the hit added to it.
  EXPECT_EQ(client_double::LiveObjects(), 0);
}

TEST(PaletteHit, TheScoreIsTheRelevanceBitForBit) {
  const double values[] = {0.1, 1.0 / 3.0, 0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                           1e308, std::nan("")};
  for (double v : values) {
    client_double::Reset();
    const PaletteInfo info = Entry(u"t", v);
    const double score = Capture(typs::MakePaletteHit(&info)).score;
    // Bytes are compared because == would mislead: 0.0 == -0.0 holds although the sign bits
    // differ, and a NaN is unequal even to itself.
    EXPECT_EQ(std::memcmp(&score, &v, sizeof v), 0) << v;
  }
}

TEST(PaletteHit, NoTitleMakesNoHitAndAnEmptyTitleDoes) {
  client_double::Reset();
  const PaletteInfo untitled = Entry(nullptr);
  EXPECT_EQ(typs::MakePaletteHit(&untitled), nullptr);
  EXPECT_TRUE(client_double::Log().empty()) << "the client is not asked for a hit";

  const PaletteInfo empty = Entry(u"");
  SearchHit* hit = typs::MakePaletteHit(&empty);
  ASSERT_NE(hit, nullptr);
  // Index 3 is Title in the order checked by the first test. The value must be a present, empty
  // string, not nullopt.
  EXPECT_EQ(Capture(hit).attributes[3], (std::pair<std::u16string, std::optional<std::u16string>>{
                                            u"Title", u""}));
}

TEST(PaletteHit, AFailedHitCreationYieldsNoHit) {
  client_double::Reset();
  // The index counts from 0: the first creation after the reset fails and the second succeeds.
  client_double::FailNewHitAt(0);
  const PaletteInfo info = Entry(u"Add");
  EXPECT_EQ(typs::MakePaletteHit(&info), nullptr);
  SearchHit* next = typs::MakePaletteHit(&info);
  ASSERT_NE(next, nullptr) << "only that one creation fails";
  Capture(next);
}

// A hit the client cannot make whole is freed through the list the search made for that
// beforehand, also when no list can be made any more (else it stayed allocated).
TEST(PaletteHit, AnIncompleteHitIsFreedThroughTheListKeptForIt) {
  client_double::Reset();
  SearchHitList* discarded = KRSearch_NewHitList();
  client_double::FailSettersOfHitAt(0);
  client_double::FailNewHitList();
  const PaletteInfo info = Entry(u"Add");
  EXPECT_EQ(typs::MakePaletteHit(&info, discarded), nullptr);
  EXPECT_EQ(client_double::LiveObjects(), 1) << "only the kept list is alive";
  EXPECT_TRUE(discarded->IsEmpty());
  KRSearch_ReleaseHitList(discarded);
  EXPECT_EQ(client_double::LiveObjects(), 0);
}

}  // namespace
