#include "search_runner.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>

#include "hit_format.h"
#include "tool_error.h"

namespace palette_search {
namespace {

// Lock-free, so the handler may touch it, and atomic, since the handler may run on any thread.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C asks for an abort; a second one ends the process at once, for a search
// that does not come to its final callback.
void OnInterrupt(int) {
  if (interruptRequested.exchange(true)) {
    static const char kMessage[] =
        "palette-search: interrupted twice; exiting without waiting for the search.\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
      // Nothing more can be said; the exit code tells.
    }
    _exit(kExitInterrupted);
  }
}

// While it lives, Ctrl-C only sets a flag, which the waiting thread turns into an abort. A
// SIGINT that the process was started ignoring (a background job) stays ignored.
class InterruptGuard {
 public:
  InterruptGuard() {
    interruptRequested = false;
    if (sigaction(SIGINT, nullptr, &previous_) != 0 || previous_.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGINT, &action, nullptr) == 0;
  }
  ~InterruptGuard() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Everything the callback touches. It outlives the search: the session is closed, and this
// destroyed, only after the final callback.
struct AsyncState {
  const SearchLibrary* library = nullptr;
  OutputSink* sink = nullptr;
  SearchSession* session = nullptr;  // set before AsyncSearch, which may call back at once
  std::exception_ptr failure;        // written by the callback thread before `done`
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int32_t finalCode = 0;
};

// Runs on the library's worker thread, one call at a time. No exception may leave it.
void OnSearchEvent(void* context, int32_t code, const char* xml) {
  auto* state = static_cast<AsyncState*>(context);
  if (code == kSearchHitsAvailable) {
    if (xml == nullptr || state->failure) return;
    try {
      state->sink->Accept(xml);
    } catch (...) {
      state->failure = std::current_exception();
      state->library->abortAsyncSearch(state->session);
    }
    return;
  }
  try {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finalCode = code;
    state->done = true;
    state->finished.notify_all();
  } catch (...) {
    // A lock that cannot be taken leaves the tool waiting; a second Ctrl-C still ends it.
  }
}

// Owns one session from InitSearch to FinishSearch.
class Session {
 public:
  Session(const SearchLibrary& library, void* hostContext) : library_(library) {
    handle_ = library_.initSearch(hostContext);
    if (handle_ == nullptr) {
      throw Failure(
          "cannot open a search session because the library ran out of memory; "
          "free some memory and try again");
    }
  }
  ~Session() { library_.finishSearch(handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  SearchSession* get() const { return handle_; }

 private:
  const SearchLibrary& library_;
  SearchSession* handle_ = nullptr;
};

int RunSync(const LoadedModules& modules, const Options& options, const std::string& queryXml,
            const std::string& origin, OutputSink& sink) {
  Session session(modules.library, nullptr);
  char* result = nullptr;
  const int32_t code =
      modules.library.syncSearch(session.get(), queryXml.c_str(), &result, options.maxHits);
  if (code != 0) throw Failure(DescribeResult(code));
  if (result == nullptr) {
    throw Failure("the library did not search with " + origin +
                  " because the query is not usable; give it a Palette domain, a term and a "
                  "kind");
  }
  try {
    sink.Accept(result);
  } catch (...) {
    modules.client.release(result);
    throw;
  }
  modules.client.release(result);
  sink.Finish();
  return kExitSuccess;
}

int RunAsync(const LoadedModules& modules, const Options& options, const std::string& queryXml,
             OutputSink& sink) {
  AsyncState state;
  state.library = &modules.library;
  state.sink = &sink;
  Session session(modules.library, &state);
  state.session = session.get();

  InterruptGuard interrupts;
  const int32_t code = modules.library.asyncSearch(session.get(), queryXml.c_str(), &OnSearchEvent,
                                                   options.maxHits, options.batchSize);
  if (code != 0) throw Failure(DescribeResult(code));

  bool abortSent = false;
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!state.done) {
      // A signal handler may not notify a condition variable, so the wait looks at the flag
      // every few milliseconds.
      state.finished.wait_for(lock, std::chrono::milliseconds(50));
      if (interruptRequested && !abortSent) {
        abortSent = true;
        modules.library.abortAsyncSearch(session.get());
      }
    }
  }
  if (state.failure) std::rethrow_exception(state.failure);
  if (state.finalCode == kSearchStopped) {
    if (!abortSent) {
      throw Failure(
          "the search stopped before it completed because the library could not "
          "make its hit list; free some memory and try again");
    }
    sink.Finish();
    throw ToolError(kExitInterrupted,
                    "interrupted; the search was stopped and the hits printed are incomplete");
  }
  sink.Finish();
  return kExitSuccess;
}

}  // namespace

std::string DescribeResult(int32_t result) {
  if (result == kSearchInvalidArgument) {
    return "the library refused the search for a missing argument (code -307489), which is a "
           "fault in palette-search; please report it";
  }
  if (result == kSearchOutOfMemory) {
    return "the library ran out of memory for the search (code -307496); free some memory or "
           "lower --max, and try again";
  }
  return "the host run-time refused the query (code " + std::to_string(result) +
         "); check the query's kind, options and term";
}

bool AnyHits(const LoadedModules& modules, const std::string& queryXml) {
  Session session(modules.library, nullptr);
  char* result = nullptr;
  const int32_t code = modules.library.syncSearch(session.get(), queryXml.c_str(), &result, 1);
  if (code != 0) throw Failure(DescribeResult(code));
  if (result == nullptr) return false;
  bool any = false;
  try {
    any = !ReadHits(modules.client, result).empty();
  } catch (...) {
    modules.client.release(result);
    throw;
  }
  modules.client.release(result);
  return any;
}

int RunSearch(const LoadedModules& modules, const Options& options, const std::string& queryXml,
              const std::string& origin, OutputSink& sink) {
  return options.async ? RunAsync(modules, options, queryXml, sink)
                       : RunSync(modules, options, queryXml, origin, sink);
}

}  // namespace palette_search
