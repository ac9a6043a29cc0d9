// One scenario of the out-of-memory sweep, run in its own process with one allocation failed.
#ifndef TESTS_OOM_SCENARIO_H
#define TESTS_OOM_SCENARIO_H

#include <cstdint>
#include <string>

namespace oom {

// How a run ended, as its exit status tells the sweep.
enum RunStatus : int {
  kRunOk = 0,          // the failure was met and the documented outcome followed
  kRunWrong = 3,       // an outcome the library does not document
  kRunLeak = 4,        // allocations of the scenario outlived the process's clean-up
  kRunHang = 5,        // no final callback within the time limit
  kRunNoFailure = 10,  // the scenario made fewer allocations than the one to fail: it is done
  kRunSetupFailed = 11,
};

// The scenarios, by the name the command line uses.
// kSyncTypos: a search without a limit whose matches the run-time ranks in two stages.
// kAsyncAbortOnFailure: the host aborts the moment the allocation fails, so that the search
// stops with whatever it kept (a batch that could not be rendered among it).
// kAsyncTwoFailures: two allocations of the worker's search in a row fail (those of the other
// threads and of the thread's start do not count), in small batches up to a limit that is a
// multiple of the batch: a batch that could not be rendered, then the next one or the final
// delivery that carries it; a hit that could not be completed, then its discarding.
// kSyncTwoFailures: the synchronous search with two allocations in a row failed.
enum class Scenario {
  kSync,
  kSyncTypos,
  kSyncTwoFailures,
  kAsync,
  kAsyncAbort,
  kAsyncAbortOnFailure,
  kAsyncTwoFailures,
  kCatalogLoad
};
bool ParseScenario(const std::string& name, Scenario* scenario);
const char* ScenarioName(Scenario scenario);

// Writes the expected hits to `path`: those of the scenarios' query over the built-in catalog,
// then a line "--", then those over the loaded catalog, then "--" and those of the typos query
// over the built-in catalog. Returns a RunStatus.
int WriteReference(const char* path);

// Loads the libraries and reads the expected hits from `referencePath`, before any scenario.
// The sweep calls it once and forks a process for every run. Returns a RunStatus.
int Prepare(const char* referencePath);

// Runs `scenario` with the `failAt`-th allocation failed and checks its outcome. Prints what it
// saw; returns a RunStatus. The leak check runs later, at process exit.
int RunScenario(Scenario scenario, uint64_t failAt);

}  // namespace oom

#endif  // TESTS_OOM_SCENARIO_H
