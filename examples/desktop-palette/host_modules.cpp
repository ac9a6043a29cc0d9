#include "host_modules.h"

#include <dlfcn.h>

namespace desktop_palette {
namespace {

void* Open(const std::string& folder, const std::string& file) {
  const std::string path = folder.empty() ? file : folder + "/" + file;
  dlerror();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    throw ModuleError("cannot load " + file + ": " + (reason != nullptr ? reason : "unknown"));
  }
  return module;
}

// The address of `name` in `module` as `Fn`, or null when the module does not export it.
template <typename Fn>
Fn Find(void* module, const char* name) {
  dlerror();
  return reinterpret_cast<Fn>(dlsym(module, name));
}

template <typename Fn>
void Bind(void* module, const std::string& file, const char* name, Fn& target) {
  target = Find<Fn>(module, name);
  if (target == nullptr) throw ModuleError(file + " does not export " + name);
}

}  // namespace

HostModules LoadHostModules(const std::string& folder) {
  HostModules modules;

  // The run-time goes in first, so it is in the process before the library's first host call.
  modules.runtime = Open(folder, "libtyrt.so");
  modules.loadCatalog = Find<decltype(modules.loadCatalog)>(modules.runtime, "TYRT_LoadCatalog");
  modules.matchPositions = Find<MatchPositionsFunction>(modules.runtime, "TYRT_MatchPositions");
  modules.catalogSize = Find<decltype(modules.catalogSize)>(modules.runtime, "TYRT_CatalogSize");
  modules.attachHistory =
      Find<decltype(modules.attachHistory)>(modules.runtime, "TYRT_AttachHistory");
  modules.recordChoice = Find<decltype(modules.recordChoice)>(modules.runtime, "TYRT_RecordChoice");

  // The client next, so that the library's dependency on it resolves to this very file.
  const std::string client = "libKRSearchClient.so";
  void* clientModule = Open(folder, client);
  Bind(clientModule, client, "KRSearch_ReadHitListXML", modules.readHitListXML);

  const std::string library = "libTYPaletteSearch.so";
  void* libraryModule = Open(folder, library);
  Bind(libraryModule, library, "InitSearch", modules.initSearch);
  Bind(libraryModule, library, "FinishSearch", modules.finishSearch);
  Bind(libraryModule, library, "AbortAsyncSearch", modules.abortAsyncSearch);
  Bind(libraryModule, library, "AsyncSearch", modules.asyncSearch);
  Bind(libraryModule, library, "SetTYRTModule", modules.setTYRTModule);

  // Named explicitly: the library then never has to guess which loaded module is the host's.
  modules.setTYRTModule(modules.runtime);
  return modules;
}

}  // namespace desktop_palette
