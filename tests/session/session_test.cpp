// Sessions: what InitSearch, FinishSearch and AbortAsyncSearch do to the host and the record,
// and the null tests that every export shares.
#include <gtest/gtest.h>

#include <cstdint>

#include "TYPaletteSearch.h"
#include "client_double.h"
#include "failing_new.h"
#include "host_double.h"
#include "host_fixture.h"
#include "search_session.h"

namespace {

// The codes are part of the binary interface: their 32-bit patterns must never change.
static_assert(static_cast<uint32_t>(kSearchInvalidArgument) == 0xFFFB4EDFu);
// The cast compares bit patterns, so a negative code matches its two's complement form: -307496 is
// 0xFFFB4ED8.
static_assert(static_cast<uint32_t>(kSearchOutOfMemory) == 0xFFFB4ED8u);
static_assert(static_cast<uint32_t>(kSearchStopped) == 0xFFFB4F6Du);
static_assert(static_cast<uint32_t>(kSearchHitsAvailable) == 0xFFFB4F6Cu);
static_assert(static_cast<uint32_t>(kSearchComplete) == 0xFFFB4F6Bu);

class SessionTest : public ::testing::Test {
 protected:
  // The doubles keep their state in globals that outlive a test, so records and failure settings
  // have to be cleared before the next one.
  void SetUp() override {
    host_fixture::UseHostDouble();
    host_double::Reset();
    client_double::Reset();
  }
};

TEST_F(SessionTest, InitSearchOpensOneHostSearchWithTheCallersContext) {
  int context = 0;
  // The casts give both list elements the type void*, without which the loop's type could not be
  // deduced. Null is a valid context and must reach the host unchanged.
  for (void* ctx : {static_cast<void*>(&context), static_cast<void*>(nullptr)}) {
    // Clears the previous round's calls, so that the count of one below speaks of this InitSearch
    // alone.
    host_double::Reset();
    SearchSession* session = InitSearch(ctx);
    ASSERT_NE(session, nullptr);
    const auto calls = host_double::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "PaletteSearchNew");
    EXPECT_EQ(calls[0].context, ctx);
    EXPECT_EQ(calls[0].mode, 2);
    EXPECT_EQ(session->hostSearch, calls[0].search);
    EXPECT_EQ(session->hostContext, ctx);
    EXPECT_FALSE(typs::AbortRequested(session));
    EXPECT_EQ(FinishSearch(session), 0);
  }
  EXPECT_EQ(host_double::LiveSearches(), 0);
}

// A null host search is not an error for InitSearch, and FinishSearch still hands the null to the
// host's close call instead of skipping it.
TEST_F(SessionTest, NullHostSearchStillGivesASessionThatCloses) {
  host_double::MakeNextSearchNull();
  SearchSession* session = InitSearch(nullptr);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->hostSearch, nullptr);
  // The double fails to close a search it never made; FinishSearch reports success anyway.
  EXPECT_EQ(FinishSearch(session), 0);
  const auto calls = host_double::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].function, "PaletteSearchClose");
  EXPECT_EQ(calls[1].search, nullptr);
}

TEST_F(SessionTest, FinishSearchClosesTheSessionsHostSearch) {
  SearchSession* first = InitSearch(nullptr);
  SearchSession* second = InitSearch(nullptr);
  // Copied while the session is still open, because the session must not be read after
  // FinishSearch. Closing the newer session first shows that the search is picked by session and
  // not by age.
  void* secondSearch = second->hostSearch;
  EXPECT_EQ(FinishSearch(second), 0);
  const auto calls = host_double::Calls();
  ASSERT_EQ(calls.back().function, "PaletteSearchClose");
  EXPECT_EQ(calls.back().search, secondSearch);
  EXPECT_EQ(host_double::LiveSearches(), 1);
  FinishSearch(first);
}

// The empty call record proves that the session's memory is obtained before the host is asked for
// a search; in the other order a failure would leave a host search to close.
TEST_F(SessionTest, InitSearchWithoutMemoryReturnsNullAndCallsNoHost) {
  if (!failing_new::Available()) GTEST_SKIP() << "allocation failure is tested in the plain build";
  // InitSearch is the one call made while the failure is armed, so that the failed allocation is
  // its own and not the test's.
  failing_new::FailAllocationAfter(0);
  SearchSession* session = InitSearch(nullptr);
  EXPECT_TRUE(failing_new::Disarm());
  EXPECT_EQ(session, nullptr);
  EXPECT_TRUE(host_double::Calls().empty());
}

TEST_F(SessionTest, AbortSetsTheFlagAndNothingElse) {
  SearchSession* session = InitSearch(nullptr);
  // Drops the record of opening the session, so the empty record below is about the aborts. The
  // second abort checks that repeating it succeeds and leaves the flag set.
  host_double::Reset();
  EXPECT_EQ(AbortAsyncSearch(session), 0);
  EXPECT_TRUE(typs::AbortRequested(session));
  EXPECT_EQ(AbortAsyncSearch(session), 0);
  EXPECT_TRUE(typs::AbortRequested(session));
  EXPECT_TRUE(host_double::Calls().empty());
  EXPECT_TRUE(client_double::Log().empty());
  FinishSearch(session);
}

TEST_F(SessionTest, NullArgumentsAreRefusedBeforeAnythingIsTouched) {
  SearchSession* session = InitSearch(nullptr);
  // The flag is set first so that a refused call which cleared it would be noticed.
  AbortAsyncSearch(session);
  host_double::Reset();
  // A non-null marker that is compared but not dereferenced: a refused SyncSearch must not even
  // write null to the output.
  char* untouched = reinterpret_cast<char*>(0x1);
  char* xml = untouched;
  auto callback = [](void*, int32_t, const char*) {};

  EXPECT_EQ(AbortAsyncSearch(nullptr), kSearchInvalidArgument);
  // These calls pass one null each with the other pointers valid, so no check can hide behind
  // another.
  EXPECT_EQ(SyncSearch(nullptr, "<query/>", &xml, 0), kSearchInvalidArgument);
  EXPECT_EQ(SyncSearch(session, nullptr, &xml, 0), kSearchInvalidArgument);
  EXPECT_EQ(SyncSearch(session, "<query/>", nullptr, 0), kSearchInvalidArgument);
  EXPECT_EQ(AsyncSearch(nullptr, "<query/>", callback, 0, 1), kSearchInvalidArgument);
  EXPECT_EQ(AsyncSearch(session, nullptr, callback, 0, 1), kSearchInvalidArgument);

  EXPECT_EQ(xml, untouched);
  EXPECT_TRUE(host_double::Calls().empty());
  EXPECT_TRUE(client_double::Log().empty());
  EXPECT_TRUE(typs::AbortRequested(session)) << "a refused AsyncSearch must not clear the flag";
  FinishSearch(session);
}

}  // namespace
