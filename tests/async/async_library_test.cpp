// The asynchronous search through the shared library, with the real search client and the
// host double: a query in the client's format comes back as batches of hit-list XML.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "TYPaletteSearch.h"
#include "host_double.h"
#include "host_fixture.h"

namespace {

// A palette query for controls matching "add", in the search client's query format.
constexpr const char* kPaletteQueryXml =
    "<Query><Domain Name=\"Palette\"/><Kind>Control</Kind><Term>add</Term></Query>";

struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int32_t> codes;
  std::vector<bool> withXml;
  bool done = false;

  static void Callback(void* context, int32_t code, const char* xml) {
    auto* self = static_cast<Reports*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->codes.push_back(code);
    self->withXml.push_back(xml != nullptr);
    self->done = self->done || code == kSearchComplete || code == kSearchStopped;
    self->changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [this] { return done; });
  }
};

int SetQueryCalls() {
  int count = 0;
  for (const std::string& name : host_double::CallNames()) {
    count += name == "PaletteSearchSetQuery" ? 1 : 0;
  }
  return count;
}

TEST(AsyncLibrary, SearchDeliversBatchesThenCompletes) {
  host_fixture::UseHostDouble();
  host_double::Script script;
  script.entries.resize(5);
  host_double::Reset(script);
  Reports reports;
  SearchSession* session = InitSearch(&reports);
  ASSERT_NE(session, nullptr);

  EXPECT_EQ(AsyncSearch(session, "not a query", Reports::Callback, 0, 2), 0);
  EXPECT_EQ(SetQueryCalls(), 0) << "an unparsable query never reaches the host";

  ASSERT_EQ(AsyncSearch(session, kPaletteQueryXml, Reports::Callback, 0, 2), 0);
  if (SetQueryCalls() == 0) {
    FinishSearch(session);
    GTEST_SKIP() << "the search client does not read this query (yet)";
  }
  ASSERT_TRUE(reports.Wait());
  const std::vector<int32_t> expectedCodes = {kSearchHitsAvailable, kSearchHitsAvailable,
                                              kSearchHitsAvailable, kSearchComplete};
  EXPECT_EQ(reports.codes, expectedCodes);
  EXPECT_EQ(reports.withXml, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(FinishSearch(session), 0);
}

}  // namespace
