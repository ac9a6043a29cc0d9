// The synchronous search, observed through the host double (what is fetched, with which values)
// and the recording client (what is made, rendered and released, in one merged sequence).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"
#include "client_double.h"
#include "host_double.h"
#include "host_fixture.h"
#include "search_session.h"

namespace {

using host_double::Entry;

// Runs SyncSearch against a scripted host and a recording client, and checks the XML it writes,
// the code it returns, how many entries it fetches and the order in which it releases what it
// made. Search scripts both doubles, starts the merged call sequence and runs one search; tests
// that need a client failure spell out those steps, because resetting the client clears its
// failure settings. Each XML text written has to be collected with TakeXml, since TearDown counts
// unreleased objects.
Entry Titled(const char16_t* title) {
  Entry e;
  e.title = title;
  return e;
}
Entry Untitled() {
  Entry e;
  // An Entry has a title by default, so it must be removed; the host then leaves the title null,
  // and such an entry yields no hit.
  e.title.reset();
  return e;
}

class SyncSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_fixture::UseHostDouble();
    host_double::Reset();
    client_double::Reset();
    session_ = InitSearch(nullptr);
  }
  // The session is finished before the counts are taken, so anything still alive was left behind
  // by a search or by a test that did not take its XML.
  void TearDown() override {
    FinishSearch(session_);
    EXPECT_EQ(host_double::LiveInfos(), 0);
    EXPECT_EQ(client_double::LiveObjects(), 0) << "something the search made was not released";
  }

  // Scripts the session's host search, clears the records, and runs one search.
  int32_t Search(const host_double::Script& script, uint32_t maxHits = 0,
                 const client_double::Query& query = client_double::Query()) {
    // The session's search already exists and would not pick up a new default script, so it is
    // scripted directly. The observers are installed after both resets, just before the search
    // runs.
    host_double::SetScript(session_->hostSearch, script);
    host_double::Reset(script);
    client_double::Reset(query);
    Observe();
    return SyncSearch(session_, "<query/>", &xml_, maxHits);
  }

  // Merges the host's calls and the client's into one sequence, from now on.
  void Observe() {
    auto add = [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(sequenceLock_);
      sequence_.push_back(line);
    };
    host_double::SetObserver(add);
    client_double::SetObserver(add);
  }

  // `n` must not exceed the number of lines recorded. The sequence is not cleared between searches
  // of one test, so tests compare its end and not the whole of it.
  std::vector<std::string> Tail(size_t n) const {
    return std::vector<std::string>(sequence_.end() - static_cast<long>(n), sequence_.end());
  }

  // Counts every attempt, including the one that fails or reports the end of the entries.
  int GetNextCalls() const {
    int n = 0;
    for (const auto& c : host_double::Calls()) n += c.function == "PaletteSearchGetNext";
    return n;
  }

  // The rendered XML (the recording client writes the titles joined by ','), then released.
  std::string TakeXml() {
    EXPECT_NE(xml_, untouched_) << "no XML was written";
    if (xml_ == untouched_) return "<unwritten>";
    std::string out = xml_;
    KRSearch_Release(xml_);
    // Back to the marker, so that the next search in the same test has to write its own XML to
    // pass.
    xml_ = untouched_;
    return out;
  }

  SearchSession* session_ = nullptr;
  // A non-null address that is never a real text: it tells "nothing was written" apart from a null
  // that was written.
  char* const untouched_ = reinterpret_cast<char*>(0x1);
  char* xml_ = untouched_;
  std::mutex sequenceLock_;
  std::vector<std::string> sequence_;
};

TEST_F(SyncSearchTest, CollectsEveryTitledEntryAndReleasesInOrder) {
  host_double::Script script;
  // A null title gives no hit, but an empty title does, hence the two adjacent commas in "A,,B".
  script.entries = {Titled(u"A"), Untitled(), Titled(u""), Titled(u"B")};
  EXPECT_EQ(Search(script), 0);
  // The list kept for hits that cannot be made whole goes before the hits' list.
  const std::vector<std::string> releases = {"Convert", "PaletteInfoDelete", "ReleaseHitList",
                                             "ReleaseHitList", "ReleaseQuery"};
  // Checked before TakeXml, whose release of the XML is a client call too and would move the end
  // of the sequence.
  EXPECT_EQ(Tail(5), releases);
  EXPECT_EQ(TakeXml(), "A,,B");
  // Four entries and one more fetch that finds the end.
  EXPECT_EQ(GetNextCalls(), 5);
}

TEST_F(SyncSearchTest, TheHitLimitCountsOnlyHitsAndStopsFetching) {
  struct Case {
    uint32_t maxHits;
    std::string xml;
    int getNextCalls;
  };
  // E1, E2 (untitled), E3, E4, E5: a limit stops right after the hit that reaches it.
  const Case cases[] = {
      {0, "E1,E3,E4,E5", 6}, {1, "E1", 1},           {2, "E1,E3", 3},
      {4, "E1,E3,E4,E5", 5}, {5, "E1,E3,E4,E5", 6}, {4294967295u, "E1,E3,E4,E5", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxHits);
    host_double::Script script;
    script.entries = {Titled(u"E1"), Untitled(), Titled(u"E3"), Titled(u"E4"), Titled(u"E5")};
    EXPECT_EQ(Search(script, c.maxHits), 0);
    EXPECT_EQ(TakeXml(), c.xml);
    EXPECT_EQ(GetNextCalls(), c.getNextCalls);
  }
}

TEST_F(SyncSearchTest, MaxHitsOneFetchesUntilTheFirstEntryThatYieldsAHit) {
  host_double::Script script;
  script.entries = {Untitled(), Untitled(), Titled(u"C"), Titled(u"D")};
  EXPECT_EQ(Search(script, 1), 0);
  EXPECT_EQ(TakeXml(), "C");
  EXPECT_EQ(GetNextCalls(), 3);
}

TEST_F(SyncSearchTest, AFailingFetchEndsTheSearchLikeTheEndOfEntries) {
  host_double::Script script;
  script.entries = {Titled(u"A"), Titled(u"B"), Titled(u"C"), Titled(u"D")};
  // The index counts from 0, so the fourth fetch fails and "D" is lost. The host's failure value
  // is not passed on: the search still returns 0 with the three hits it has.
  script.failGetNextAt = 3;
  EXPECT_EQ(Search(script), 0);
  EXPECT_EQ(TakeXml(), "A,B,C");

  script.failGetNextAt = 0;
  EXPECT_EQ(Search(script), 0);
  EXPECT_EQ(TakeXml(), "") << "an empty list is still rendered";
}

TEST_F(SyncSearchTest, NoEntryRendersAnEmptyList) {
  EXPECT_EQ(Search(host_double::Script()), 0);
  EXPECT_EQ(TakeXml(), "");
}

TEST_F(SyncSearchTest, AFailedHitCreationSkipsThatEntryOnly) {
  host_double::Script script;
  script.entries = {Titled(u"A"), Titled(u"B"), Titled(u"C")};
  host_double::SetScript(session_->hostSearch, script);
  host_double::Reset(script);
  client_double::Reset();
  // Set after the client's Reset, which would clear it. With a limit of 2, "B" yields no hit and
  // the search goes on to "C"; had "B" counted, the result would be "A" alone.
  client_double::FailNewHitAt(1);
  EXPECT_EQ(SyncSearch(session_, "<query/>", &xml_, 2), 0);
  EXPECT_EQ(TakeXml(), "A,C") << "the failed entry does not count toward the limit";
}

// The client's out-of-memory results: a hit it cannot make whole, or that its list cannot hold,
// is skipped like a hit never made, freed, and not counted toward the limit.
TEST_F(SyncSearchTest, AHitTheClientCannotCompleteOrHoldIsSkippedWhole) {
  for (bool setters : {true, false}) {
    SCOPED_TRACE(setters ? "SetAttribute fails" : "Add fails");
    host_double::Script script;
    script.entries = {Titled(u"A"), Titled(u"B"), Titled(u"C")};
    host_double::SetScript(session_->hostSearch, script);
    host_double::Reset(script);
    client_double::Reset();
    if (setters) {
      client_double::FailSettersOfHitAt(1);
    } else {
      client_double::FailAddAt(1);
    }
    EXPECT_EQ(SyncSearch(session_, "<query/>", &xml_, 2), 0);
    EXPECT_EQ(TakeXml(), "A,C");
    // Counted after TakeXml, because an XML text not yet released is a live object as well.
    EXPECT_EQ(client_double::LiveObjects(), 0) << "the incomplete hit was not freed";
  }
}

TEST_F(SyncSearchTest, AParseOrRenderingWithoutMemoryIsOutOfMemoryAndWritesNothing) {
  for (bool parse : {true, false}) {
    SCOPED_TRACE(parse ? "the parse" : "the rendering");
    host_double::Script script;
    script.entries = {Titled(u"A")};
    host_double::SetScript(session_->hostSearch, script);
    host_double::Reset(script);
    client_double::Reset();
    if (parse) {
      client_double::FailParseOutOfMemory();
    } else {
      client_double::FailConvertAt(0);
    }
    Observe();
    EXPECT_EQ(SyncSearch(session_, "<query/>", &xml_, 0), kSearchOutOfMemory);
    // Since nothing is written in either round, there is no XML to take and the marker stays in
    // place for the next one.
    EXPECT_EQ(xml_, untouched_);
    if (parse) {
      EXPECT_EQ(host_double::CallNames(), std::vector<std::string>{"PaletteInfoDelete"})
          << "a query that could not be read reaches no host";
      // The clean-up runs in full even though nothing was made: each release is called with null,
      // which the merged sequence shows and CallNames does not.
      const std::vector<std::string> releases = {"PaletteInfoDelete(null)",
                                                 "ReleaseHitList(null)", "ReleaseQuery(null)"};
      EXPECT_EQ(Tail(3), releases);
    }
  }
}

TEST_F(SyncSearchTest, IncludeDuplicatesReachesEveryFetch) {
  client_double::Query query;
  query.domains[0].attributes = {{u"Duplicate", u"false"}};
  host_double::Script script;
  script.entries = {Titled(u"A"), Titled(u"B")};
  EXPECT_EQ(Search(script, 0, query), 0);
  // The text itself does not matter here, but it must be released for TearDown's count.
  TakeXml();
  for (const auto& c : host_double::Calls()) {
    if (c.function == "PaletteSearchGetNext") {
      // A recorded call starts out with -1 in this field, so 0 can only be a value that was
      // passed.
      EXPECT_EQ(c.includeDuplicates, 0);
      EXPECT_EQ(c.search, session_->hostSearch);
    }
  }
}

TEST_F(SyncSearchTest, AnUnusableQueryWritesNothingButStillReleasesEverything) {
  for (bool parses : {false, true}) {
    SCOPED_TRACE(parses ? "query without a term list" : "query that does not parse");
    host_double::Reset();
    client_double::Query query;
    query.terms.reset();
    // No query at all makes the parse yield nothing; the other round yields a query that lacks its
    // term list. Both return 0, so a caller can tell an unusable query from an empty result only
    // by the XML pointer left unwritten.
    client_double::Reset(parses ? std::optional(query) : std::nullopt);
    Observe();
    EXPECT_EQ(SyncSearch(session_, "<query/>", &xml_, 0), 0);
    EXPECT_EQ(xml_, untouched_);
    EXPECT_EQ(host_double::CallNames(), std::vector<std::string>{"PaletteInfoDelete"});
    const std::vector<std::string> releases = {"PaletteInfoDelete(null)", "ReleaseHitList(null)",
                                               parses ? "ReleaseQuery" : "ReleaseQuery(null)"};
    EXPECT_EQ(Tail(3), releases);
  }
}

TEST_F(SyncSearchTest, AHostRefusalIsReturnedUnchanged) {
  host_double::Script script;
  // An arbitrary nonzero value, to show that the host's code is neither replaced nor mapped to one
  // of the search's own.
  script.setQueryResult = 0x7001;
  EXPECT_EQ(Search(script), 0x7001);
  EXPECT_EQ(xml_, untouched_);
  const std::vector<std::string> calls = {"PaletteSearchSetQuery", "PaletteInfoDelete"};
  EXPECT_EQ(host_double::CallNames(), calls) << "no record is made for a refused query";
}

TEST_F(SyncSearchTest, NoHitListIsOutOfMemoryAndTheRecordIsDeleted) {
  host_double::Script script;
  script.entries = {Titled(u"A")};
  host_double::SetScript(session_->hostSearch, script);
  host_double::Reset(script);
  client_double::Reset();
  client_double::FailNewHitList();
  EXPECT_EQ(SyncSearch(session_, "<query/>", &xml_, 0), kSearchOutOfMemory);
  EXPECT_EQ(xml_, untouched_);
  const auto calls = host_double::Calls();
  // The record is made before the hit list, so a failing list leaves a record to delete. No
  // PaletteSearchGetNext appears: fetching waits until both exist.
  const std::vector<std::string> names = {"PaletteSearchSetQuery", "PaletteInfoNew",
                                          "PaletteInfoDelete"};
  EXPECT_EQ(host_double::CallNames(), names);
  EXPECT_NE(calls.back().info, nullptr);
  // calls[1] is PaletteInfoNew, whose `info` is the record made; the same record must be the one
  // deleted.
  EXPECT_EQ(calls.back().info, calls[1].info);
}

TEST_F(SyncSearchTest, NoRecordFromTheHostIsOutOfMemoryAndNothingIsFetched) {
  host_double::Script script;
  script.entries = {Titled(u"A")};
  script.infoNewMakesNothing = true;
  EXPECT_EQ(Search(script), kSearchOutOfMemory);
  EXPECT_EQ(xml_, untouched_);
  EXPECT_EQ(GetNextCalls(), 0) << "the host is never handed a null record";
  // The null hit list shows that the search stops at the missing record without making a list,
  // while the query, already parsed, is released for real.
  const std::vector<std::string> releases = {"PaletteInfoDelete(null)", "ReleaseHitList(null)",
                                             "ReleaseQuery"};
  EXPECT_EQ(Tail(3), releases);
}

TEST_F(SyncSearchTest, AnAbortRequestIsIgnoredAndLeftSet) {
  // Requested before the search and again from each fetch, so neither an earlier request nor one
  // arriving midway may cut the result short.
  AbortAsyncSearch(session_);
  host_double::Script script;
  script.entries = {Titled(u"A"), Titled(u"B")};
  script.onGetNext = [this](int) { AbortAsyncSearch(session_); };
  EXPECT_EQ(Search(script), 0);
  EXPECT_EQ(TakeXml(), "A,B");
  EXPECT_TRUE(typs::AbortRequested(session_));
}

}  // namespace
