// A host in C++, linked against the palette-search library, the search client and the reference
// run-time libtyrt.so. It checks that its query will be searched, runs a synchronous search and
// prints the hits' XML, then an asynchronous search in batches of one hit that it aborts at the
// first batch, and waits for that search's final callback before it closes the session.
//
// Usage: cxx_host [QUERY_XML]   (by default the query for "a" over controls and functions)
#include <KRSearchClient.h>
#include <TYPaletteSearch.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace {

// Whether the library will search `xml`: it parses, and it has a domain named "Palette", a
// term, and a kind the library knows. A query without one of them is not searched: SyncSearch
// and AsyncSearch return 0, and nothing is delivered, no callback either.
bool IsSearchable(const char* xml) {
  SearchQuery* query = nullptr;
  if (KRSearch_ParseQueryFromXML(xml, &query) != 0) return false;
  bool palette = false;
  for (SearchDomain* d = query->NextDomain(true); d != nullptr && !palette;
       d = query->NextDomain(false)) {
    palette = std::u16string_view(d->Name()) == u"Palette";
  }
  SearchTermList* terms = query->Terms();
  const bool term = terms != nullptr && terms->NextTerm(true) != nullptr;
  bool kind = false;
  for (const char16_t* k = query->NextKind(true); k != nullptr && !kind;
       k = query->NextKind(false)) {
    const std::u16string_view name(k);
    kind = name == u"Control" || name == u"Function" || name == u"ControlAndFunction";
  }
  KRSearch_ReleaseQuery(query);
  return palette && term && kind;
}

// The session's host context: what the callbacks and main share.
struct AsyncSearchState {
  std::mutex mutex;
  std::condition_variable ended;
  SearchSession* session = nullptr;  // aborted from the first batch's callback
  int batches = 0;                   // written by the callbacks only
  int32_t endCode = 0;               // 0 until the final callback
};

// Runs on the library's worker thread.
void OnSearchEvent(void* hostContext, int32_t code, const char* xml) {
  auto* state = static_cast<AsyncSearchState*>(hostContext);
  if (code == kSearchHitsAvailable) {
    if (xml == nullptr) return;  // the final delivery had no hit left
    ++state->batches;
    AbortAsyncSearch(state->session);  // seen before the worker's next host entry
    return;
  }
  std::lock_guard<std::mutex> lock(state->mutex);  // kSearchComplete or kSearchStopped
  state->endCode = code;
  state->ended.notify_one();
}

}  // namespace

int main(int argc, char** argv) {
  const char* query = argc > 1 ? argv[1]
                               : "<query><domain name=\"Palette\"/><kind>ControlAndFunction</kind>"
                                 "<terms><term>a</term></terms></query>";
  if (!IsSearchable(query)) {
    std::fprintf(stderr, "cxx_host: the query would not be searched\n");
    return 2;
  }
  AsyncSearchState state;
  state.session = InitSearch(&state);
  if (state.session == nullptr) return 1;

  char* xml = nullptr;
  const int32_t result = SyncSearch(state.session, query, &xml, 5);
  if (result == 0 && xml != nullptr) {
    std::printf("%s\n", xml);
    KRSearch_Release(xml);
  } else {
    std::fprintf(stderr, "cxx_host: SyncSearch: %d\n", static_cast<int>(result));
  }

  // Everything the callbacks touch is ready before the call: they may come before it returns.
  const int32_t started = AsyncSearch(state.session, query, OnSearchEvent, 0, 1);
  if (started == 0) {
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait(lock, [&state] { return state.endCode != 0; });
    std::printf("asynchronous search %s after %d batch(es)\n",
                state.endCode == kSearchStopped ? "stopped" : "complete", state.batches);
  } else {
    std::fprintf(stderr, "cxx_host: AsyncSearch: %d\n", static_cast<int>(started));
  }

  FinishSearch(state.session);  // after the final callback: the worker is done with it
  return result == 0 && started == 0 ? 0 : 1;
}
