#include "scenario.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "allocation_hook.h"

namespace oom {
namespace {

// The query of every scenario: a broad text over both kinds, so that the search makes many
// hits and several batches.
constexpr const char* kQueryXml =
    "<query optionA=\"true\" optionB=\"false\"><domain name=\"Palette\">"
    "<attribute name=\"FilterCategory\" value=\"false\"/>"
    "<attribute name=\"Duplicate\" value=\"true\"/></domain>"
    "<kind>ControlAndFunction</kind><terms><term>e</term></terms></query>";
// A query without keywords whose only matches are typos ("Build ..."), and
// no limit: the run-time ranks in both its stages, the second once the first is delivered.
constexpr const char* kTyposQueryXml =
    "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind>"
    "<terms><term>biuld</term></terms></query>";
// Below the number of hits, so that an entry skipped for lack of memory is replaced by the next.
constexpr uint32_t kMaxHits = 60;
constexpr uint32_t kBatchSize = 7;
// The reference run-time's code for a call that ran out of memory.
constexpr int32_t kHostOutOfMemory = -4;
constexpr auto kFinalCallbackLimit = std::chrono::seconds(20);

using Lines = std::vector<std::string>;

// The libraries, loaded as a host loads them, before any scenario starts.
struct Api {
  decltype(&::InitSearch) initSearch;
  decltype(&::FinishSearch) finishSearch;
  decltype(&::AbortAsyncSearch) abortAsyncSearch;
  decltype(&::SyncSearch) syncSearch;
  decltype(&::AsyncSearch) asyncSearch;
  decltype(&::KRSearch_Release) release;
  decltype(&::KRSearch_ReadHitListXML) readHitList;
  int32_t (*loadCatalog)(const char*, char*, size_t);
  void (*useDefaultCatalog)();
};

template <typename Function>
bool Bind(void* module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(module, name));
  if (*function == nullptr) std::fprintf(stderr, "missing %s\n", name);
  return *function != nullptr;
}

bool Load(Api* api) {
  void* runtime = dlopen(OOM_RUNTIME_PATH, RTLD_NOW | RTLD_LOCAL);
  void* client = dlopen(OOM_CLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
  void* library = dlopen(OOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (runtime == nullptr || client == nullptr || library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return false;
  }
  // The host names its run-time module, as docs/host-binding.md advises.
  void (*setModule)(void*) = nullptr;
  if (!Bind(library, "SetTYRTModule", &setModule)) return false;
  setModule(runtime);
  return Bind(library, "InitSearch", &api->initSearch) &&
         Bind(library, "FinishSearch", &api->finishSearch) &&
         Bind(library, "AbortAsyncSearch", &api->abortAsyncSearch) &&
         Bind(library, "SyncSearch", &api->syncSearch) &&
         Bind(library, "AsyncSearch", &api->asyncSearch) &&
         Bind(client, "KRSearch_Release", &api->release) &&
         Bind(client, "KRSearch_ReadHitListXML", &api->readHitList) &&
         Bind(runtime, "TYRT_LoadCatalog", &api->loadCatalog) &&
         Bind(runtime, "TYRT_UseDefaultCatalog", &api->useDefaultCatalog);
}

Api gApi;

// One line per hit: the score, then every attribute as it reads back, in order.
void VisitHit(void* context, double score, size_t count, const char* const* names,
              const char* const* values) {
  std::string line = std::to_string(score);
  for (size_t i = 0; i < count; ++i) {
    line += '\t';
    line += names[i];
    if (values[i] != nullptr) {
      line += '=';
      line += values[i];
    }
  }
  static_cast<Lines*>(context)->push_back(line);
}

bool AppendHits(const char* xml, Lines* lines) {
  return gApi.readHitList(xml, VisitHit, lines) == 0;
}

// The hits of one unfailed SyncSearch without a limit.
bool SearchAll(Lines* lines, const char* queryXml = kQueryXml) {
  SearchSession* session = gApi.initSearch(nullptr);
  char* xml = nullptr;
  const int32_t result = gApi.syncSearch(session, queryXml, &xml, 0);
  const bool read = result == 0 && xml != nullptr && AppendHits(xml, lines);
  gApi.release(xml);
  gApi.finishSearch(session);
  return read;
}

struct Reference {
  Lines builtIn;  // over the built-in catalog
  Lines loaded;   // over the catalog that the load scenario reads
  Lines typos;    // of kTyposQueryXml over the built-in catalog
};

Reference gReference;

bool ReadReference(const char* path, Reference* reference) {
  std::ifstream in(path);
  std::string line;
  Lines* into = &reference->builtIn;
  while (std::getline(in, line)) {
    if (line == "--") {
      into = into == &reference->builtIn ? &reference->loaded : &reference->typos;
    } else {
      into->push_back(line);
    }
  }
  return reference->builtIn.size() > kMaxHits + 1 && !reference->loaded.empty() &&
         !reference->typos.empty();
}

// Whether `got` is what a search limited to `limit` hits may deliver: the first hits of
// `expected` in order, each whole, with at most one entry left out (its hit could not be
// made). `complete`: the search ran to its limit or to the end of the entries, so it delivers
// `limit` hits, or all there are but the one left out: a host that ran out of memory in the
// middle of the entries must not end them as if there were no more (its enumeration prepares
// what it needs when the query is set, where running out is reported).
bool Delivers(const Lines& got, const Lines& expected, size_t limit, bool complete) {
  size_t at = 0;
  bool skipped = false;
  for (const std::string& hit : got) {
    while (at < expected.size() && expected[at] != hit && !skipped) {
      skipped = true;
      ++at;
    }
    if (at >= expected.size() || expected[at] != hit) return false;
    ++at;
  }
  if (got.size() > limit) return false;
  if (!complete) return true;
  const size_t full = std::min(limit, expected.size() - (skipped ? 1 : 0));
  return got.size() == full;
}

std::string Describe(const Lines& lines) { return std::to_string(lines.size()) + " hits"; }

int Wrong(const std::string& why) {
  std::printf("wrong: %s\n", why.c_str());
  return kRunWrong;
}

int Finish(int status) {
  std::fflush(stdout);
  if (status == kRunOk && !oom_hook::Failed()) status = kRunNoFailure;
  return status;
}

// ---- The synchronous search ------------------------------------------------------------------

// `queryXml` with `limit` hits at most; `expected` its hits without a limit.
int RunSync(uint64_t failAt, const char* queryXml, uint32_t limit, const Lines& expected,
            uint64_t failCount = 1) {
  SearchSession* session = gApi.initSearch(nullptr);
  char* const untouched = reinterpret_cast<char*>(&gApi);  // never a client's XML
  char* xml = untouched;
  oom_hook::Begin(failAt, failCount);
  const int32_t result = gApi.syncSearch(session, queryXml, &xml, limit);
  oom_hook::StopFailing();
  gApi.finishSearch(session);
  std::printf("SyncSearch: %d, xml %s\n", result,
              xml == untouched ? "not written" : (xml == nullptr ? "null" : "written"));

  if (result != 0) {
    if (xml != untouched) return Wrong("a failed search wrote the XML");
    if (result == kSearchOutOfMemory || result == kHostOutOfMemory) return kRunOk;
    return Wrong("an undocumented result");
  }
  if (xml == untouched || xml == nullptr) return Wrong("result 0 without XML for a valid query");
  Lines got;
  const bool read = AppendHits(xml, &got);
  gApi.release(xml);
  if (!read) return Wrong("unreadable XML");
  if (!Delivers(got, expected, limit == 0 ? expected.size() : limit, true)) {
    return Wrong("hits damaged or lost: " + Describe(got));
  }
  return kRunOk;
}

// ---- The asynchronous search -----------------------------------------------------------------

struct Event {
  int32_t code;
  bool hasXml;
  Lines hits;
  bool readable;
};

struct Recorder {
  std::mutex lock;
  std::condition_variable finalArrived;
  std::vector<Event> events;
  int finals = 0;
};
Recorder gRecorder;

void RecordCallback(void* /*hostContext*/, int32_t code, const char* xml) {
  oom_hook::Pause pause;  // the host's copy of what it receives is not the library's allocation
  Event event{code, xml != nullptr, {}, true};
  if (xml != nullptr) event.readable = AppendHits(xml, &event.hits);
  std::lock_guard<std::mutex> guard(gRecorder.lock);
  gRecorder.events.push_back(std::move(event));
  if (code == kSearchComplete || code == kSearchStopped) {
    ++gRecorder.finals;
    gRecorder.finalArrived.notify_all();
  }
}

// The name that the library's workers give their threads as they start the search.
constexpr const char* kWorkerThreadName = "TYPS search";

// How many threads of this process bear the name that the library's workers give themselves.
int WorkerThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int workers = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    workers += name == kWorkerThreadName;
  }
  closedir(tasks);
  return workers;
}

// After the final callback the worker's thread ends on its own; the run waits for that rather
// than let process exit overtake it (Qt releases a thread's data on the thread's way out, and
// exit deletes Qt's key for it).
void WaitForWorkerThreads() {
  for (int i = 0; i < 5000 && WorkerThreads() > 0; ++i) usleep(1000);
}

// Checks the callbacks of one search: batches with XML, then either kSearchStopped, or a final
// kSearchHitsAvailable (XML or null) and kSearchComplete; the hits together as `Delivers` says.
int CheckCallbacks(const std::vector<Event>& events, const Lines& expected, uint32_t limit) {
  if (events.empty()) return Wrong("no callback");
  const Event& last = events.back();
  const bool completed = last.code == kSearchComplete;
  if (!completed && last.code != kSearchStopped) return Wrong("the last callback is no final one");
  if (last.hasXml) return Wrong("a final code with XML");
  Lines got;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    const Event& event = events[i];
    const bool finalBatch = completed && i + 2 == events.size();
    if (event.code != kSearchHitsAvailable) return Wrong("a final code before the last call");
    if (!event.readable) return Wrong("unreadable batch XML");
    if (!event.hasXml && !finalBatch) return Wrong("a batch without XML during the search");
    if (event.hasXml && event.hits.empty()) return Wrong("an empty batch");
    got.insert(got.end(), event.hits.begin(), event.hits.end());
  }
  if (completed && (events.size() < 2 || events[events.size() - 2].code != kSearchHitsAvailable)) {
    return Wrong("kSearchComplete without a final batch before it");
  }
  if (!Delivers(got, expected, limit, completed)) {
    return Wrong(std::string(completed ? "completed" : "stopped") +
                 " with hits damaged or lost: " + Describe(got));
  }
  return kRunOk;
}

// How an asynchronous run goes: its limits, how many allocations in a row fail, and when the
// host aborts.
struct AsyncRun {
  uint32_t maxHits = kMaxHits;
  uint32_t batchSize = kBatchSize;
  uint64_t failCount = 1;
  bool abortAtOnce = false;     // right after AsyncSearch returns
  bool abortOnFailure = false;  // the moment the allocation fails, on the thread it fails on
  bool workerOnly = false;      // only the worker's allocations, once it runs the search, count
};

// The session that AbortOnFailure aborts. Aborting only sets a flag: safe inside the allocator.
SearchSession* gAbortedSession = nullptr;
void AbortOnFailure() { gApi.abortAsyncSearch(gAbortedSession); }

int RunAsync(uint64_t failAt, const Reference& reference, const AsyncRun& run) {
  SearchSession* session = gApi.initSearch(nullptr);
  if (run.abortOnFailure) {
    gAbortedSession = session;
    oom_hook::SetFailureAction(AbortOnFailure);
  }
  if (run.workerOnly) oom_hook::CountOnlyThreadsNamed(kWorkerThreadName);
  oom_hook::Begin(failAt, run.failCount);
  const int32_t result =
      gApi.asyncSearch(session, kQueryXml, RecordCallback, run.maxHits, run.batchSize);
  if (run.abortAtOnce) gApi.abortAsyncSearch(session);
  bool finalCame = true;
  if (result == 0) {
    std::unique_lock<std::mutex> guard(gRecorder.lock);
    finalCame = gRecorder.finalArrived.wait_for(guard, kFinalCallbackLimit,
                                                [] { return gRecorder.finals > 0; });
  }
  oom_hook::StopFailing();
  oom_hook::SetFailureAction(nullptr);
  oom_hook::CountOnlyThreadsNamed(nullptr);
  std::printf("AsyncSearch: %d\n", result);
  if (!finalCame) {
    std::printf("hang: no final callback in %lld s\n",
                static_cast<long long>(kFinalCallbackLimit.count()));
    std::fflush(stdout);
    _exit(kRunHang);  // the worker may never end: the exit would wait for it
  }
  gApi.finishSearch(session);
  WaitForWorkerThreads();

  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> guard(gRecorder.lock);
    events = gRecorder.events;
  }
  for (const Event& event : events) {
    std::printf("  callback %d, %s\n", event.code,
                event.hasXml ? Describe(event.hits).c_str() : "null XML");
  }
  if (result != 0) {
    if (!events.empty()) return Wrong("callbacks after a failed request");
    if (result == kSearchOutOfMemory || result == kHostOutOfMemory) return kRunOk;
    return Wrong("an undocumented result");
  }
  return CheckCallbacks(events, reference.builtIn, run.maxHits);
}

// ---- The catalog load ------------------------------------------------------------------------

int RunCatalogLoad(uint64_t failAt, const Reference& reference) {
  char error[256];
  std::memset(error, 'x', sizeof error);
  oom_hook::Begin(failAt);
  const int32_t result = gApi.loadCatalog(OOM_CATALOG_PATH, error, sizeof error);
  oom_hook::StopFailing();
  const bool terminated = std::memchr(error, '\0', sizeof error) != nullptr;
  std::printf("TYRT_LoadCatalog: %d, \"%s\"\n", result, terminated ? error : "(unterminated)");
  if (!terminated) return Wrong("no message written");
  Lines got;
  if (!SearchAll(&got)) return Wrong("no search after the load");
  // The run-time keeps the catalog in use until exit by design; the built-in one was made
  // before the scenario, so putting it back frees what the load made.
  gApi.useDefaultCatalog();
  if (result == 0) {
    if (error[0] != '\0') return Wrong("a message after a successful load");
    if (got != reference.loaded) return Wrong("the loaded catalog is not in use");
    return kRunOk;
  }
  if (result != kHostOutOfMemory) return Wrong("an undocumented result");
  if (error[0] == '\0') return Wrong("a failed load without a message");
  if (got != reference.builtIn) return Wrong("the previous catalog is not in use");
  return kRunOk;
}

}  // namespace

bool ParseScenario(const std::string& name, Scenario* scenario) {
  for (Scenario each : {Scenario::kSync, Scenario::kSyncTypos, Scenario::kSyncTwoFailures,
                        Scenario::kAsync, Scenario::kAsyncAbort, Scenario::kAsyncAbortOnFailure,
                        Scenario::kAsyncTwoFailures, Scenario::kCatalogLoad}) {
    if (name == ScenarioName(each)) {
      *scenario = each;
      return true;
    }
  }
  return false;
}

const char* ScenarioName(Scenario scenario) {
  switch (scenario) {
    case Scenario::kSync:
      return "sync";
    case Scenario::kSyncTypos:
      return "sync-typos";
    case Scenario::kSyncTwoFailures:
      return "sync-two-failures";
    case Scenario::kAsync:
      return "async";
    case Scenario::kAsyncAbort:
      return "async-abort";
    case Scenario::kAsyncAbortOnFailure:
      return "async-abort-on-failure";
    case Scenario::kAsyncTwoFailures:
      return "async-two-failures";
    case Scenario::kCatalogLoad:
      return "catalog-load";
  }
  return "?";
}

int WriteReference(const char* path) {
  if (!Load(&gApi)) return kRunSetupFailed;
  Reference reference;
  char error[256];
  if (!SearchAll(&reference.builtIn) || !SearchAll(&reference.typos, kTyposQueryXml) ||
      gApi.loadCatalog(OOM_CATALOG_PATH, error, sizeof error) != 0 ||
      !SearchAll(&reference.loaded)) {
    std::fprintf(stderr, "the reference searches failed\n");
    return kRunSetupFailed;
  }
  std::ofstream out(path);
  for (const std::string& line : reference.builtIn) out << line << '\n';
  out << "--\n";
  for (const std::string& line : reference.loaded) out << line << '\n';
  out << "--\n";
  for (const std::string& line : reference.typos) out << line << '\n';
  out.close();
  return out ? kRunOk : kRunSetupFailed;
}

int Prepare(const char* referencePath) {
  if (!ReadReference(referencePath, &gReference)) {
    std::fprintf(stderr, "no usable reference in %s\n", referencePath);
    return kRunSetupFailed;
  }
  if (!Load(&gApi)) return kRunSetupFailed;
  // The built-in catalog is the host's data, made before the scenario like the host's palettes.
  gApi.useDefaultCatalog();
  return kRunOk;
}

int RunScenario(Scenario scenario, uint64_t failAt) {
  int status = kRunSetupFailed;
  switch (scenario) {
    case Scenario::kSync:
      status = RunSync(failAt, kQueryXml, kMaxHits, gReference.builtIn);
      break;
    case Scenario::kSyncTypos:
      status = RunSync(failAt, kTyposQueryXml, 0, gReference.typos);
      break;
    case Scenario::kSyncTwoFailures:
      status = RunSync(failAt, kQueryXml, kMaxHits, gReference.builtIn, 2);
      break;
    case Scenario::kAsync:
      status = RunAsync(failAt, gReference, AsyncRun{});
      break;
    case Scenario::kAsyncAbort: {
      AsyncRun run;
      run.abortAtOnce = true;
      status = RunAsync(failAt, gReference, run);
      break;
    }
    case Scenario::kAsyncAbortOnFailure: {
      AsyncRun run;
      run.abortOnFailure = true;
      status = RunAsync(failAt, gReference, run);
      break;
    }
    case Scenario::kAsyncTwoFailures: {
      AsyncRun run;
      run.maxHits = 12;
      run.batchSize = 3;
      run.failCount = 2;
      run.workerOnly = true;
      status = RunAsync(failAt, gReference, run);
      break;
    }
    case Scenario::kCatalogLoad:
      status = RunCatalogLoad(failAt, gReference);
      break;
  }
  std::printf("allocations counted: %llu\n", static_cast<unsigned long long>(oom_hook::Counted()));
  return Finish(status);
}

}  // namespace oom
