#include "batch/search_runner.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>

#include "live_search/live_search.h"
#include "output/hit_format.h"
#include "shared/tool_error.h"

namespace palette_search {
namespace {

// Lock-free, so the handler may touch it, and atomic, since the handler may run on any thread.
std::atomic<bool> gInterruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C asks for an abort; a second one ends the process at once, for a search
// that does not come to its final callback.
void OnInterrupt(int) {
  if (gInterruptRequested.exchange(true)) {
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
    gInterruptRequested = false;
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

// Hands the search's batches to the output sink, on the library's worker thread, and keeps the
// first failure; the live search stops the search when a batch cannot be printed. Read only
// after the search's end, which the live search's wait orders after these writes.
class BatchPrinter : public typs::live_search::Sink {
 public:
  explicit BatchPrinter(OutputSink& sink) : sink_(sink) {}
  void OnBatch(typs::live_search::SearchId, const char* xml) override {
    try {
      sink_.Accept(xml);
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
  }
  void OnEnd(typs::live_search::SearchId, int32_t code) override { finalCode_ = code; }

  std::exception_ptr failure() const { return failure_; }
  int32_t finalCode() const { return finalCode_; }

 private:
  OutputSink& sink_;
  std::exception_ptr failure_;
  int32_t finalCode_ = 0;
};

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
             OutputSink& sink, uint32_t batchSize) {
  const typs::live_search::SearchFunctions functions{
      modules.library.initSearch, modules.library.finishSearch, modules.library.abortAsyncSearch,
      modules.library.asyncSearch};
  BatchPrinter printer(sink);
  InterruptGuard interrupts;
  bool abortSent = false;
  {
    // Its destruction, after the final callback, finishes the session.
    typs::live_search::LiveSearch live(functions, printer, options.maxHits, batchSize);
    const int32_t code = live.Start(queryXml);
    if (code != 0) throw Failure(DescribeResult(code));
    // A signal handler may not notify a condition variable, so the wait looks at the flag
    // every few milliseconds; first right away, for a Ctrl-C that came while Start was still
    // setting the query.
    do {
      if (gInterruptRequested && !abortSent) {
        abortSent = true;
        live.Abort();
      }
    } while (!live.WaitForEnd(std::chrono::milliseconds(50)));
  }
  if (printer.failure()) std::rethrow_exception(printer.failure());
  if (printer.finalCode() == kSearchStopped) {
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

// Whether a synchronous search limited to `maxHits` may find more hits than one hit list of the
// search client holds.
bool MayExceedOneHitList(const HostRuntime& runtime, uint32_t maxHits) {
  if (maxHits != 0 && maxHits <= kMaxBatchHits) return false;
  if (runtime.catalogSize == nullptr) return true;
  return runtime.catalogSize() > static_cast<int64_t>(kMaxBatchHits);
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

std::vector<Hit> FirstHits(const LoadedModules& modules, const std::string& queryXml,
                           uint32_t max) {
  Session session(modules.library, nullptr);
  char* result = nullptr;
  const int32_t code = modules.library.syncSearch(session.get(), queryXml.c_str(), &result, max);
  if (code != 0) throw Failure(DescribeResult(code));
  if (result == nullptr) return {};
  std::vector<Hit> hits;
  try {
    hits = ReadHits(modules.client, result);
  } catch (...) {
    modules.client.release(result);
    throw;
  }
  modules.client.release(result);
  return hits;
}

bool AnyHits(const LoadedModules& modules, const std::string& queryXml) {
  return !FirstHits(modules, queryXml, 1).empty();
}

uint32_t DeliveredBatchSize(uint32_t requested) { return std::min(requested, kMaxBatchHits); }

int RunSearch(const LoadedModules& modules, const Options& options, const std::string& queryXml,
              const std::string& origin, OutputSink& sink) {
  if (options.async) {
    return RunAsync(modules, options, queryXml, sink, DeliveredBatchSize(options.batchSize));
  }
  if (MayExceedOneHitList(modules.hostRuntime, options.maxHits)) {
    return RunAsync(modules, options, queryXml, sink, kMaxBatchHits);
  }
  return RunSync(modules, options, queryXml, origin, sink);
}

}  // namespace palette_search
