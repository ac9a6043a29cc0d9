// A worker whose thread cannot be created: kSearchOutOfMemory, no callback, no worker left
// registered, and the session is not held, so FinishSearch closes it at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "async_test_support.h"

namespace {

std::atomic<bool> failNextThread{false};

}  // namespace

// Takes the place of the C library's pthread_create for every module of this program.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (failNextThread.exchange(false)) return EAGAIN;
  return real(thread, attributes, start, argument);
}

namespace {

using async_test::AsyncTest;
using async_test::CountOf;
using async_test::Entries;
using async_test::HostCalls;
using async_test::Recorder;

TEST_F(AsyncTest, WorkerWhoseThreadCannotStartLeavesNothingBehind) {
  Recorder recorder;
  host_double::Script script;
  script.entries = Entries(2);
  SearchSession* session = Open(recorder, script);
  host_double::Reset();
  const size_t workersBefore = typs::WorkerRegistry().RegisteredWorkers();

  failNextThread = true;  // the worker's thread is the first one the request creates
  // No callback will come, and the result says so.
  EXPECT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 1),
            kSearchOutOfMemory);
  EXPECT_FALSE(failNextThread.load());
  EXPECT_EQ(typs::WorkerRegistry().RegisteredWorkers(), workersBefore);
  EXPECT_EQ(CountOf(HostCalls(), "PaletteInfoNew"), 0);

  // The next search on the session runs normally.
  ASSERT_EQ(AsyncSearch(session, async_test::kQueryXml, Recorder::Callback, 0, 5), 0);
  ASSERT_TRUE(recorder.WaitForFinals());
  EXPECT_EQ(recorder.Calls(), (std::vector<std::string>{"hits(E1,E2)", "complete"}));
  const int searchesBefore = host_double::LiveSearches();
  FinishSearch(session);
  EXPECT_EQ(host_double::LiveSearches(), searchesBefore - 1) << "no worker holds the session";
}

}  // namespace
