#include "shared/library_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "shared/tool_error.h"

namespace palette_search {
namespace {

const char kFolderHint[] =
    "build the project, or set PALETTE_SEARCH_LIB_DIR to the folder that holds the libraries";

void* OpenModule(const std::string& folder, const char* fileName) {
  // By bare name the loader searches as for any library: LD_LIBRARY_PATH, then the
  // executable's RUNPATH, which names the libraries' folder in the build tree and once installed.
  const std::string path = folder.empty() ? fileName : folder + "/" + fileName;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    throw Failure("cannot load " + std::string(fileName) + " (" +
                  (reason != nullptr ? reason : path) + "); " + kFolderHint);
  }
  return module;
}

// Binds `name` in `module` to `target`, whose type is the export's declared type.
template <typename Fn>
void Bind(void* module, const char* fileName, const char* name, Fn& target) {
  dlerror();
  void* address = dlsym(module, name);
  if (address == nullptr) {
    throw Failure(std::string(fileName) + " does not export " + name +
                  "; rebuild it, or point PALETTE_SEARCH_LIB_DIR at a complete build");
  }
  target = reinterpret_cast<Fn>(address);
}

// Binds `name` in `module` to `target`, or leaves `target` null when the module lacks it.
template <typename Fn>
void BindOptional(void* module, const char* name, Fn& target) {
  dlerror();
  target = reinterpret_cast<Fn>(dlsym(module, name));
}

}  // namespace

std::string ModuleFolder() {
  const char* override = std::getenv("PALETTE_SEARCH_LIB_DIR");
  return override != nullptr ? override : "";
}

LoadedModules LoadModules(const std::string& folder) {
  LoadedModules loaded;

  // The host run-time first: the library's binding finds it among the loaded modules.
  const char kRuntime[] = "libtyrt.so";
  HostRuntime& runtime = loaded.hostRuntime;
  runtime.module = OpenModule(folder, kRuntime);
  Bind(runtime.module, kRuntime, "TYRT_LoadCatalog", runtime.loadCatalog);
  BindOptional(runtime.module, "TYRT_CatalogSize", runtime.catalogSize);
  // A run-time without a history ranks by text alone, and the tool records nothing.
  BindOptional(runtime.module, "TYRT_AttachHistory", runtime.attachHistory);
  BindOptional(runtime.module, "TYRT_RecordChoice", runtime.recordChoice);
  // Without it the palette shows no matched characters.
  BindOptional(runtime.module, "TYRT_MatchPositions", runtime.matchPositions);
  // Without them the tool cannot search a list of lines (LineReader says so).
  BindOptional(runtime.module, "TYRT_BeginLines", runtime.beginLines);
  BindOptional(runtime.module, "TYRT_AddLines", runtime.addLines);
  // The library ends the process on a host function it cannot find; the tool says so first.
  for (const char* hostFunction :
       {"PaletteSearchNew", "PaletteSearchSetQuery", "PaletteSearchGetNext", "PaletteSearchClose",
        "PaletteInfoNew", "PaletteInfoDelete"}) {
    void* address = nullptr;
    Bind(runtime.module, kRuntime, hostFunction, address);
  }

  // The client next, so that the library's dependency on it resolves to this very file.
  const char kClient[] = "libKRSearchClient.so";
  void* client = OpenModule(folder, kClient);
  SearchClient& c = loaded.client;
  Bind(client, kClient, "KRSearch_ParseQueryFromXML", c.parseQueryFromXML);
  Bind(client, kClient, "KRSearch_ReleaseQuery", c.releaseQuery);
  Bind(client, kClient, "KRSearch_Release", c.release);
  Bind(client, kClient, "KRSearch_LastError", c.lastError);
  Bind(client, kClient, "KRSearch_ReadHitListXML", c.readHitListXML);

  const char kLibrary[] = "libTYPaletteSearch.so";
  void* library = OpenModule(folder, kLibrary);
  SearchLibrary& l = loaded.library;
  Bind(library, kLibrary, "InitSearch", l.initSearch);
  Bind(library, kLibrary, "FinishSearch", l.finishSearch);
  Bind(library, kLibrary, "AbortAsyncSearch", l.abortAsyncSearch);
  Bind(library, kLibrary, "SyncSearch", l.syncSearch);
  Bind(library, kLibrary, "AsyncSearch", l.asyncSearch);
  Bind(library, kLibrary, "SetTYRTModule", l.setTYRTModule);
  Bind(library, kLibrary, "SetTYRTTLSIndex", l.setTYRTTLSIndex);
  Bind(library, kLibrary, "SetTYRTModuleHook", l.setTYRTModuleHook);
  Bind(library, kLibrary, "SetTYRTTLSIndexHook", l.setTYRTTLSIndexHook);
  return loaded;
}

}  // namespace palette_search
