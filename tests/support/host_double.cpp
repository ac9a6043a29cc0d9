/*
 * Plays the host's palette functions from scripts and logs the calls it receives. PaletteSearchNew
 * copies the default script into a HostSearch whose address is the handle; an accepted SetQuery
 * rewinds it and GetNext hands out its entries one by one. One mutex guards the shared state, and
 * it is released before the observer or an onGetNext hook runs, so that these may call back into
 * the double. Reset drops the observer, so a test installs its own after Reset.
 */
#include "host_double.h"

#include <map>
#include <memory>
#include <mutex>

#include "host_functions.h"

namespace host_double {
namespace {

struct HostSearch {
  Script script;
  // Index of the next entry. It can lag behind getNextCalls, because a scripted failure uses up a
  // call but no entry.
  size_t position = 0;
  int getNextCalls = 0;
};

std::mutex lock;
Script defaultScript;
std::vector<Call> calls;
// Owns the searches, keyed by their own address; a handle is valid until PaletteSearchClose erases
// it.
std::map<void*, std::unique_ptr<HostSearch>> searches;
int liveInfos = 0;
bool nextSearchNull = false;
std::function<void(const std::string&)> observer;
std::map<void*, int> callsUnderWay;  // per search: SetQuery and GetNext calls not yet returned
int overlaps = 0;

// Counts a call on `search` for its length, and an overlap when another is under way.
class UnderWay {
 public:
  explicit UnderWay(void* search) : search_(search) {
    std::lock_guard<std::mutex> guard(lock);
    // A handle not seen before starts at 0; a second call that arrives during the first finds 1
    // and counts one overlap.
    if (callsUnderWay[search_]++ != 0) ++overlaps;
  }
  ~UnderWay() {
    std::lock_guard<std::mutex> guard(lock);
    --callsUnderWay[search_];
  }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  void* search_;
};

Call Named(const char* function) {
  Call call;
  call.function = function;
  return call;
}

void Record(Call call) {
  // Copied under the lock and called after it is released: an observer that asked the double for
  // anything would otherwise deadlock on the non-recursive mutex.
  std::function<void(const std::string&)> tell;
  {
    std::lock_guard<std::mutex> guard(lock);
    tell = observer;
    calls.push_back(call);
  }
  if (tell) tell(call.function + (call.function == "PaletteInfoDelete" && call.info == nullptr
                                      ? "(null)"
                                      : ""));
}

}  // namespace

// Open searches and the live-info count survive, so a search made earlier keeps its own script and
// a leaked record still shows in LiveInfos.
void Reset(const Script& script) {
  std::lock_guard<std::mutex> guard(lock);
  defaultScript = script;
  calls.clear();
  overlaps = 0;
  nextSearchNull = false;
  observer = nullptr;
}

void SetScript(void* search, const Script& script) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = searches.find(search);
  if (it != searches.end()) it->second->script = script;
}

void SetObserver(std::function<void(const std::string&)> newObserver) {
  std::lock_guard<std::mutex> guard(lock);
  observer = std::move(newObserver);
}

void MakeNextSearchNull() {
  std::lock_guard<std::mutex> guard(lock);
  nextSearchNull = true;
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> guard(lock);
  return calls;
}

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : Calls()) names.push_back(c.function);
  return names;
}

int LiveSearches() {
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<int>(searches.size());
}

int LiveInfos() {
  std::lock_guard<std::mutex> guard(lock);
  return liveInfos;
}

int Overlaps() {
  std::lock_guard<std::mutex> guard(lock);
  return overlaps;
}

}  // namespace host_double

using namespace host_double;

extern "C" {

HOST_DOUBLE_API void* PaletteSearchNew(void* hostContext, int32_t mode) {
  void* result = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (nextSearchNull) {
      nextSearchNull = false;
    } else {
      auto search = std::make_unique<HostSearch>();
      search->script = defaultScript;
      // The raw address is taken before the move hands ownership to the map.
      result = search.get();
      searches.emplace(result, std::move(search));
    }
  }
  Call call = Named("PaletteSearchNew");
  call.search = result;
  call.context = hostContext;
  call.mode = mode;
  Record(std::move(call));
  return result;
}

HOST_DOUBLE_API int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind,
                                              int32_t optionA, int32_t optionB,
                                              int32_t filterCategory) {
  // Declared before the guard below, so it is destroyed after the mutex is released; its
  // destructor locks the same mutex.
  const UnderWay underWay(hostSearch);
  Call call = Named("PaletteSearchSetQuery");
  call.search = hostSearch;
  if (text != nullptr) call.text = std::u16string(text);
  call.kind = kind;
  call.optionA = optionA;
  call.optionB = optionB;
  call.filterCategory = filterCategory;
  Record(std::move(call));
  std::lock_guard<std::mutex> guard(lock);
  auto it = searches.find(hostSearch);
  if (it == searches.end()) return 0;
  HostSearch& search = *it->second;
  // A refusal returns before the rewind, so the position and call count of the previous query
  // stay.
  if (search.script.setQueryResult != 0) return search.script.setQueryResult;
  search.position = 0;
  search.getNextCalls = 0;
  return 0;
}

HOST_DOUBLE_API int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                             int32_t includeDuplicates, int32_t* more) {
  const UnderWay underWay(hostSearch);
  Call call = Named("PaletteSearchGetNext");
  call.search = hostSearch;
  call.info = info;
  call.includeDuplicates = includeDuplicates;
  Record(std::move(call));

  std::function<void(int)> hook;
  int index = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = searches.find(hostSearch);
    if (it == searches.end()) {
      *more = 0;
      return 0;
    }
    hook = it->second->script.onGetNext;
    // Numbered under the lock before the hook runs, so overlapping calls get different indexes.
    index = it->second->getNextCalls++;
  }
  if (hook) hook(index);

  std::lock_guard<std::mutex> guard(lock);
  // Looked up again, since the hook ran unlocked and may have closed the search or changed its
  // script.
  auto it = searches.find(hostSearch);
  if (it == searches.end()) return 1;
  HostSearch& search = *it->second;
  // With failGetNextAt 3, calls 0 to 2 proceed and the fourth fails, leaving `info` and `more` as
  // they were.
  if (index == search.script.failGetNextAt) return search.script.getNextFailure;
  if (search.position >= search.script.entries.size()) {
    *more = 0;
    return 0;
  }
  const Entry& entry = search.script.entries[search.position++];
  // The strings point into the search's script, so they last until that script is replaced or the
  // search is closed.
  info->relevance = entry.relevance;
  info->title = entry.title ? entry.title->c_str() : nullptr;
  info->location = entry.location.c_str();
  info->category = entry.category.c_str();
  info->isDuplicateName = entry.isDuplicateName.c_str();
  *more = 1;
  return 0;
}

HOST_DOUBLE_API int32_t PaletteSearchClose(void* hostSearch) {
  Call call = Named("PaletteSearchClose");
  call.search = hostSearch;
  Record(std::move(call));
  std::lock_guard<std::mutex> guard(lock);
  return searches.erase(hostSearch) == 1 ? 0 : 1;
}

HOST_DOUBLE_API int32_t PaletteInfoNew(PaletteInfo** info) {
  bool makeNothing = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    // No search is named in this call, so the flag comes from the default script: SetScript cannot
    // set it, Reset can.
    makeNothing = defaultScript.infoNewMakesNothing;
  }
  PaletteInfo* made = nullptr;
  if (!makeNothing) {
    made = new PaletteInfo{};
    std::lock_guard<std::mutex> guard(lock);
    ++liveInfos;
  }
  *info = made;
  Call call = Named("PaletteInfoNew");
  call.info = made;
  Record(std::move(call));
  return made != nullptr ? 0 : 1;
}

HOST_DOUBLE_API int32_t PaletteInfoDelete(PaletteInfo* info) {
  Call call = Named("PaletteInfoDelete");
  call.info = info;
  Record(std::move(call));
  // Deleting null is recorded like any other call but leaves the count alone.
  if (info == nullptr) return 0;
  delete info;
  std::lock_guard<std::mutex> guard(lock);
  --liveInfos;
  return 0;
}

}  // extern "C"
