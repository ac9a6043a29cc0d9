// Programs that end while searches run or start. Every line goes straight to standard output,
// in the order things happened; the test reads them.
//   exit_helper held:     a search held in the host when main returns; exit asks it to stop.
//   exit_helper restart:  as held, and the final callback asks for another search.
//   exit_helper long:     main returns 100 ms into a search of 20,000 entries at 1 ms each.
//   exit_helper callback: a callback calls exit() while a search on another session runs.
//   exit_helper starting: main returns while another thread is inside AsyncSearch, starting
//                         its worker's thread.
//   exit_helper after:    a search requested once the library's registry is gone.
//   exit_helper hammer:   main returns while four threads start searches back to back, until
//                         one is refused.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TYPaletteSearch.h"
#include "async_test_support.h"
#include "search_session.h"
#include "search_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> exiting{false};       // the program's atexit handler has run
std::atomic<bool> registryGone{false};  // the library's registry has been destroyed
std::string mode;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// Polls `done` for up to `limit`; the helper's waits are bounded, so a fault shows as wrong
// output rather than a hung test.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Holds the calling worker in the host until the library asks it to stop.
void HoldUntilStopRequested() {
  auto* worker = static_cast<typs::CPaletteSearchThread*>(QThread::currentThread());
  if (!WaitFor([worker] { return worker->StopRequested(); })) Say("no stop request");
}

// Sessions stay open at exit, as a host's may (the library closes none): kept where the leak
// check finds them, in storage that no static destruction frees.
SearchSession* openSessions[32] = {};
int openCount = 0;

SearchSession* Session(const host_double::Script& script, void* context = nullptr) {
  SearchSession* session = InitSearch(context);
  if (openCount < 32) openSessions[openCount++] = session;
  host_double::SetScript(session->hostSearch, script);
  return session;
}

// Prints every call; the context, when not null, is a prefix.
void Print(void* context, int32_t code, const char* xml) {
  const char* prefix = static_cast<const char*>(context);
  Say((prefix != nullptr ? prefix : "") + async_test::Describe(code, xml));
}

// Prints the code alone: the long mode's batches are too long to print.
void PrintCode(void*, int32_t code, const char*) { Say(async_test::Describe(code, nullptr)); }

SearchSession* restartSession = nullptr;
void PrintAndRestart(void* context, int32_t code, const char* xml) {
  Print(context, code, xml);
  if (code == kSearchComplete || code == kSearchStopped) {
    Say("restart " + std::to_string(AsyncSearch(restartSession, "<query/>", Print, 0, 1)));
  }
}

void ExitFromTheFirstBatch(void*, int32_t code, const char* xml) {
  Say("A: " + async_test::Describe(code, xml));
  if (code == kSearchHitsAvailable) {
    Say("A: exit");
    std::exit(3);
  }
}

// The starting mode: the starter thread is held inside its worker's QThread::start, which sets
// the new thread's attributes through this function, until exit has destroyed the registry or
// had 300 ms to do so.
std::atomic<bool> holdNextStart{false};
std::atomic<bool> startHeld{false};
std::atomic<bool> lateStartDone{false};

// The hammer mode: how many threads still start searches.
constexpr int kHammers = 16;
std::atomic<int> hammering{0};
std::atomic<int> hammerSearches{0};

}  // namespace

// Exported, so that it takes the C library's place for Qt too.
extern "C" __attribute__((visibility("default"))) int pthread_attr_setdetachstate(
    pthread_attr_t* attributes, int state) {
  using Set = int (*)(pthread_attr_t*, int);
  static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_attr_setdetachstate"));
  if (holdNextStart.exchange(false)) {
    startHeld = true;
    WaitFor([] { return exiting.load(); });
    WaitFor([] { return registryGone.load(); }, std::chrono::milliseconds(300));
  }
  return real(attributes, state);
}

// Registered before the library's registry is constructed, so it runs after its destruction.
__attribute__((constructor(101))) static void WatchTheRegistrysEnd() {
  std::atexit([] {
    registryGone = true;
    if (mode == "starting") WaitFor([] { return lateStartDone.load(); });
    // The threads stop at their first refusal; the host double they call must outlive them.
    if (mode == "hammer" && !WaitFor([] { return hammering.load() == 0; })) Say("still hammering");
    if (mode == "after") {
      Say("after " + std::to_string(AsyncSearch(restartSession, "<query/>", Print, 0, 1)));
    }
    Say("registry gone");
  });
}

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "";
  host_fixture::UseHostDouble();
  host_double::Reset();
  client_double::Reset();
  // Registered after the registry was constructed, so it runs before the registry's
  // destruction.
  std::atexit([] {
    Say("exit begins");
    exiting = true;
  });

  host_double::Script held;
  held.entries = async_test::Entries(4);
  held.onGetNext = [](int index) {
    if (index == 0) HoldUntilStopRequested();
  };
  if (mode == "held" || mode == "restart") {
    restartSession = Session(held);
    SearchCallback callback = mode == "held" ? Print : PrintAndRestart;
    if (AsyncSearch(restartSession, "<query/>", callback, 0, 2) != 0) return 2;
  } else if (mode == "long") {
    host_double::Script slow;
    slow.entries = async_test::Entries(20000);
    slow.onGetNext = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    if (AsyncSearch(Session(slow), "<query/>", PrintCode, 0, 1000) != 0) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the search is well under way
  } else if (mode == "callback") {
    static char prefixB[] = "B: ";
    if (AsyncSearch(Session(held, prefixB), "<query/>", Print, 0, 2) != 0) return 2;
    host_double::Script quick;
    quick.entries = async_test::Entries(3);
    if (AsyncSearch(Session(quick), "<query/>", ExitFromTheFirstBatch, 0, 1) != 0) return 2;
    for (;;) pause();  // the process ends in the callback
  } else if (mode == "starting") {
    SearchSession* session = Session(held);
    std::thread starter([session] {
      holdNextStart = true;
      const int32_t result = AsyncSearch(session, "<query/>", Print, 0, 2);
      Say("late start " + std::to_string(result));
      lateStartDone = true;
    });
    starter.detach();
    if (!WaitFor([] { return startHeld.load(); })) return 2;
  } else if (mode == "hammer") {
    host_double::Script quick;
    quick.entries = async_test::Entries(1);
    hammering = kHammers;
    for (int i = 0; i < kHammers; ++i) {
      SearchSession* session = Session(quick);
      std::thread([session] {
        while (AsyncSearch(session, "<query/>", nullptr, 0, 1) == 0) ++hammerSearches;
        --hammering;
      }).detach();
    }
    if (!WaitFor([] { return hammerSearches.load() >= 20; })) return 2;
  } else if (mode == "after") {
    restartSession = Session(held);
  } else {
    return 2;
  }
  Say("main returns");
  return 0;
}
