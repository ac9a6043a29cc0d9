// The asynchronous search through the shared library, with the real search client and the
// host double: a query in the client's format comes back as batches of hit-list XML.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "host_double.h"
#include "host_fixture.h"

namespace {

constexpr const char* kControlsQuery =
    R"(<query><domain name="Palette"/><kind>Control</kind><terms><term>add</term></terms></query>)";

// The titles of a hit-list XML, joined by ','; "null" for no XML.
std::string Titles(const char* xml) {
  // Tells a callback without XML apart from a hit list without titles, which gives an empty
  // string.
  if (xml == nullptr) return "null";
  std::string titles;
  // Captures nothing, so it can be passed as a plain function pointer; the string being built
  // travels through `context`.
  auto visit = [](void* context, double, size_t count, const char* const* names,
                  const char* const* values) {
    auto* out = static_cast<std::string*>(context);
    for (size_t i = 0; i < count; ++i) {
      if (std::string(names[i]) != "Title") continue;
      if (!out->empty()) *out += ',';
      *out += values[i] != nullptr ? values[i] : "<null>";
    }
  };
  // The word ends up in the recorded call, so a failed comparison shows that the XML could not be
  // read.
  if (KRSearch_ReadHitListXML(xml, visit, &titles) != 0) return "unreadable";
  return titles;
}

// Collects callbacks from the search's worker while the test thread waits; `lock` guards `calls`
// and `done`.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  bool done = false;

  static void Callback(void* context, int32_t code, const char* xml) {
    // The pointer given to InitSearch comes back here, so the Reports object must outlive the
    // search.
    auto* self = static_cast<Reports*>(context);
    // Built before the lock is taken, so the XML is not read while holding it.
    std::string call = code == kSearchHitsAvailable ? "hits(" + Titles(xml) + ")"
                       : code == kSearchComplete    ? "complete"
                       : code == kSearchStopped     ? "stopped"
                                                    : "code " + std::to_string(code);
    std::lock_guard<std::mutex> guard(self->lock);
    self->calls.push_back(call);
    // Once set it stays set, whatever code follows.
    self->done = self->done || code == kSearchComplete || code == kSearchStopped;
    self->changed.notify_all();
  }
  // False after 20 seconds without a final callback. The predicate is tested before sleeping, so a
  // callback that came earlier is not missed.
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

// Five entries in batches of two must arrive as 2, 2 and 1, followed by one completion.
TEST(AsyncLibrary, SearchDeliversBatchesThenCompletes) {
  host_fixture::UseHostDouble();
  host_double::Script script;
  for (const char16_t* title : {u"E1", u"E2", u"E3", u"E4", u"E5"}) {
    host_double::Entry entry;
    entry.title = title;
    script.entries.push_back(entry);
  }
  host_double::Reset(script);
  Reports reports;
  SearchSession* session = InitSearch(&reports);
  ASSERT_NE(session, nullptr);

  // The call still returns 0, and the list expected below has no entry for it, so it must not
  // cause a callback.
  EXPECT_EQ(AsyncSearch(session, "not a query", Reports::Callback, 0, 2), 0);
  EXPECT_EQ(SetQueryCalls(), 0) << "an unparsable query never reaches the host";

  ASSERT_EQ(AsyncSearch(session, kControlsQuery, Reports::Callback, 0, 2), 0);
  EXPECT_EQ(SetQueryCalls(), 1);
  ASSERT_TRUE(reports.Wait());
  EXPECT_EQ(reports.calls, (std::vector<std::string>{"hits(E1,E2)", "hits(E3,E4)", "hits(E5)",
                                                     "complete"}));
  EXPECT_EQ(FinishSearch(session), 0);
  EXPECT_EQ(host_double::LiveSearches(), 0);
  // The worker deletes its record after the final callback.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The final callback wakes the test before the record is gone, so the count is polled. The check
  // after the loop turns a timeout into a failure.
  while (host_double::LiveInfos() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(host_double::LiveInfos(), 0);
}

}  // namespace
