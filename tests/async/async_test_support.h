// Shared pieces of the asynchronous-search tests: a recording callback, scripted entries and a
// fixture that waits for the workers and checks that nothing leaked.
#ifndef TESTS_ASYNC_ASYNC_TEST_SUPPORT_H
#define TESTS_ASYNC_ASYNC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TYPaletteSearch.h"
#include "client_double.h"
#include "host_double.h"
#include "host_fixture.h"
#include "worker_registry.h"

namespace async_test {

using std::chrono::milliseconds;

// "hits(E1,E2)", "hits(null)", "complete", "stopped", or "code(<n>)[<xml>]" for anything else.
inline std::string Describe(int32_t code, const char* xml) {
  if (code == kSearchHitsAvailable) return "hits(" + std::string(xml ? xml : "null") + ")";
  std::string text = code == kSearchComplete  ? "complete"
                     : code == kSearchStopped ? "stopped"
                                              : "code(" + std::to_string(code) + ")";
  if (xml != nullptr) text += "[" + std::string(xml) + "]";
  return text;
}

// Collects the callback calls of the searches of one session; the session's host context
// points at it.
class Recorder {
 public:
  static void Callback(void* context, int32_t code, const char* xml) {
    static_cast<Recorder*>(context)->Record(code, xml);
  }

  // Runs inside the callback, after the call is recorded, with the call's index and code.
  std::function<void(int index, int32_t code)> onCall;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  int Finals() {
    std::lock_guard<std::mutex> guard(lock_);
    return finals_;
  }
  // Waits until `count` final calls have arrived; false after `timeout`.
  bool WaitForFinals(int count = 1, milliseconds timeout = milliseconds(20000)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return finals_ >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    finals_ = 0;
  }

 private:
  void Record(int32_t code, const char* xml) {
    int index = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      index = static_cast<int>(calls_.size());
      calls_.push_back(Describe(code, xml));
    }
    if (onCall) onCall(index, code);
    // Notified under the lock: a waiter may destroy the recorder as soon as it sees the count.
    std::lock_guard<std::mutex> guard(lock_);
    if (code == kSearchComplete || code == kSearchStopped) ++finals_;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  int finals_ = 0;
};

// Entries titled E1..En; the 1-based positions in `untitled` have no title.
inline std::vector<host_double::Entry> Entries(int count, std::vector<int> untitled = {}) {
  std::vector<host_double::Entry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string title = "E" + std::to_string(i + 1);
    entries[static_cast<size_t>(i)].title = std::u16string(title.begin(), title.end());
  }
  for (int position : untitled) entries[static_cast<size_t>(position - 1)].title.reset();
  return entries;
}

// Polls `done` every few milliseconds; false when it is still false after `timeout`.
inline bool WaitUntil(const std::function<bool()>& done,
                      milliseconds timeout = milliseconds(20000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

// Holds the host calls that pass it until opened, and counts the calls it holds.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> guard(lock_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return open_; });
  }
  bool WaitUntilHeld(int count = 1, milliseconds timeout = milliseconds(20000)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return waiting_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// The number of entries of a directory of /proc (threads, descriptors), -1 when unreadable.
int DirectoryEntries(const char* path);

// True once the host has been asked to set a query since the last Reset: the request's own
// allocations come after that.
inline bool HostHasTheQuery() {
  for (const std::string& name : host_double::CallNames()) {
    if (name == "PaletteSearchSetQuery") return true;
  }
  return false;
}

// The number of threads of this process whose name is `name`.
int ThreadsNamed(const std::string& name);

inline constexpr const char* kQueryXml = "<query/>";  // the recording client ignores the text

// How often `name` occurs in `names`.
inline int CountOf(const std::vector<std::string>& names, const std::string& name) {
  int count = 0;
  for (const std::string& n : names) count += n == name ? 1 : 0;
  return count;
}

// True once the client log shows a hit-list release, null or not: a worker's last step before
// it deletes its record.
inline bool HitListReleased() {
  for (const std::string& line : client_double::Log()) {
    if (line.rfind("ReleaseHitList", 0) == 0) return true;
  }
  return false;
}

// The names of the host calls since the last Reset, without PaletteSearchNew.
inline std::vector<std::string> HostCalls() {
  std::vector<std::string> names;
  for (const std::string& name : host_double::CallNames()) {
    if (name != "PaletteSearchNew") names.push_back(name);
  }
  return names;
}

// Points the library at the doubles; at the end waits for every worker and checks that every
// object the search made was released.
class AsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_fixture::UseHostDouble();
    host_double::Reset();
    client_double::Reset();
  }
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([] { return typs::WorkerRegistry().RunningWorkers() == 0; }))
        << "a worker never ended";
    EXPECT_EQ(client_double::LiveObjects(), 0);
    EXPECT_EQ(host_double::LiveInfos(), 0);
  }

  // Opens a session reporting to `recorder`, whose host search hands out `script`'s entries.
  SearchSession* Open(Recorder& recorder, const host_double::Script& script) {
    SearchSession* session = InitSearch(&recorder);
    host_double::SetScript(HostSearchOf(session), script);
    return session;
  }
  static void* HostSearchOf(SearchSession* session);
};

}  // namespace async_test

#endif  // TESTS_ASYNC_ASYNC_TEST_SUPPORT_H
