// A minimal host of the palette-search library: loads it the way a host does, runs one
// synchronous and one asynchronous search for a term, and prints the hit-list XML.
//
// Usage: host_example LIBRARY_FOLDER TERM [CATALOG_FILE]
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "TYPaletteSearch.h"  // the nine exports' types and the result codes
#include "tyrt.h"             // the reference host run-time's catalog exports

namespace {

// Opens `file` in `folder`, or says why not and returns null.
void* Open(const std::string& folder, const char* file) {
  void* module = dlopen((folder + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) std::fprintf(stderr, "host_example: %s\n", dlerror());
  return module;
}

// Looks `name` up in `module` as a pointer of the function type `Fn`.
template <typename Fn>
Fn Bind(void* module, const char* name) {
  Fn function = reinterpret_cast<Fn>(dlsym(module, name));
  if (function == nullptr) std::fprintf(stderr, "host_example: %s is not exported\n", name);
  return function;
}

// What the asynchronous search reports to: the host context of the session.
struct AsyncWait {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int32_t finalCode = 0;
  int batches = 0;
};

// Runs on the library's worker thread, possibly before AsyncSearch has returned. The XML
// belongs to the library and is gone when the callback returns: copy what you keep.
void OnSearchEvent(void* hostContext, int32_t code, const char* xml) {
  auto* wait = static_cast<AsyncWait*>(hostContext);
  if (code == kSearchHitsAvailable) {
    if (xml != nullptr) std::printf("batch %d: %s\n", ++wait->batches, xml);
    return;
  }
  // kSearchComplete or kSearchStopped: the last callback of this search.
  std::lock_guard<std::mutex> lock(wait->mutex);
  wait->finalCode = code;
  wait->done = true;
  wait->finished.notify_all();
}

std::string QueryFor(const std::string& term) {  // `term` must be XML-escaped already
  return "<query optionA=\"false\" optionB=\"false\"><domain name=\"Palette\"/>"
         "<kind>ControlAndFunction</kind><terms><term>" +
         term + "</term></terms></query>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: host_example LIBRARY_FOLDER TERM [CATALOG_FILE]\n");
    return 2;
  }
  const std::string folder = argv[1];

  // 1. The host run-time goes into the process first; the library looks for it there.
  void* tyrt = Open(folder, "libtyrt.so");
  void* library = tyrt != nullptr ? Open(folder, "libTYPaletteSearch.so") : nullptr;
  // The library's own dependency, already loaded with it; hosts free SyncSearch's XML with it.
  void* client = dlopen("libKRSearchClient.so", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr || client == nullptr) return 1;

  // 2. Bind the exports by name.
  auto setTYRTModule = Bind<decltype(&SetTYRTModule)>(library, "SetTYRTModule");
  auto initSearch = Bind<decltype(&InitSearch)>(library, "InitSearch");
  auto syncSearch = Bind<decltype(&SyncSearch)>(library, "SyncSearch");
  auto asyncSearch = Bind<decltype(&AsyncSearch)>(library, "AsyncSearch");
  auto finishSearch = Bind<decltype(&FinishSearch)>(library, "FinishSearch");
  auto releaseXml = Bind<int32_t (*)(char*)>(client, "KRSearch_Release");
  auto loadCatalog = Bind<decltype(&TYRT_LoadCatalog)>(tyrt, "TYRT_LoadCatalog");
  if (!setTYRTModule || !initSearch || !syncSearch || !asyncSearch || !finishSearch ||
      !releaseXml || !loadCatalog) {
    return 1;
  }

  // 3. Name the run-time module, and give it a catalog of our own if asked.
  setTYRTModule(tyrt);
  if (argc > 3) {
    char error[512];
    if (loadCatalog(argv[3], error, sizeof error) != 0) {
      std::fprintf(stderr, "host_example: %s\n", error);
      return 1;
    }
  }
  const std::string query = QueryFor(argv[2]);

  // 4. A synchronous search: the whole hit list in one call. Only a written XML means that the
  //    query was used, so start from null.
  AsyncWait wait;
  SearchSession* session = initSearch(&wait);
  if (session == nullptr) return 1;
  char* xml = nullptr;
  int32_t result = syncSearch(session, query.c_str(), &xml, 5);
  if (result != 0 || xml == nullptr) {
    std::fprintf(stderr, "host_example: SyncSearch gave %d%s\n", result,
                 xml == nullptr ? " and no XML" : "");
    finishSearch(session);
    return 1;
  }
  std::printf("sync: %s\n", xml);
  releaseXml(xml);

  // 5. An asynchronous search on the same session, in batches of two, at most five hits.
  result = asyncSearch(session, query.c_str(), &OnSearchEvent, 5, 2);
  if (result != 0) {
    std::fprintf(stderr, "host_example: AsyncSearch gave %d\n", result);
    finishSearch(session);
    return 1;
  }
  {
    std::unique_lock<std::mutex> lock(wait.mutex);
    wait.finished.wait(lock, [&] { return wait.done; });
  }
  std::printf("async: %s after %d batches\n",
              wait.finalCode == kSearchComplete ? "complete" : "stopped", wait.batches);

  // 6. Only after the final callback may the session be closed.
  finishSearch(session);
  return wait.finalCode == kSearchComplete ? 0 : 1;
}
