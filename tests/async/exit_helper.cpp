// A program that starts a slow asynchronous search and returns from main while it runs. The
// registry's destruction at exit must wait for the search's final callback.
//   exit_helper complete: the search runs to its end during exit.
//   exit_helper restart:  the final callback asks for another search, which exit refuses.
// Every line goes straight to standard output, in the order things happened.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TYPaletteSearch.h"
#include "async_test_support.h"

namespace {

std::atomic<bool> exiting{false};
SearchSession* session = nullptr;
bool restart = false;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

void Callback(void*, int32_t code, const char* xml) {
  Say(async_test::Describe(code, xml));
  if (restart && (code == kSearchComplete || code == kSearchStopped)) {
    restart = false;
    Say("restart " + std::to_string(AsyncSearch(session, "<query/>", Callback, 0, 1)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  restart = argc > 1 && std::strcmp(argv[1], "restart") == 0;
  host_fixture::UseHostDouble();
  host_double::Script script;
  script.entries = async_test::Entries(4);
  script.onGetNext = [](int index) {
    // The search is held until exit has begun, so the destruction really waits for it.
    if (index == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!exiting.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  host_double::Reset(script);
  client_double::Reset();
  session = InitSearch(nullptr);
  // Registered after the registry was constructed, so it runs before the registry's
  // destruction.
  std::atexit([] {
    Say("exit begins");
    exiting = true;
  });
  if (AsyncSearch(session, "<query/>", Callback, 0, 2) != 0) return 2;
  // Let the sweeper fall asleep, so that exit has to wake it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Say("main returns");
  return 0;
}
