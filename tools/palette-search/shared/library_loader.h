// Loads the three modules a palette search needs into the process, as a host does, and binds
// the functions the tool calls by name.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_LIBRARY_LOADER_H
#define TOOLS_PALETTE_SEARCH_SHARED_LIBRARY_LOADER_H

#include <string>

#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "tyrt.h"

namespace palette_search {

// The nine exports of libTYPaletteSearch.so.
struct SearchLibrary {
  decltype(&::InitSearch) initSearch = nullptr;
  decltype(&::FinishSearch) finishSearch = nullptr;
  decltype(&::AbortAsyncSearch) abortAsyncSearch = nullptr;
  decltype(&::SyncSearch) syncSearch = nullptr;
  decltype(&::AsyncSearch) asyncSearch = nullptr;
  decltype(&::SetTYRTModule) setTYRTModule = nullptr;
  decltype(&::SetTYRTTLSIndex) setTYRTTLSIndex = nullptr;
  decltype(&::SetTYRTModuleHook) setTYRTModuleHook = nullptr;
  decltype(&::SetTYRTTLSIndexHook) setTYRTTLSIndexHook = nullptr;
};

// What the tool uses of the search client: parsing (to check a query before the search),
// releasing, and reading hit lists back.
struct SearchClient {
  decltype(&::KRSearch_ParseQueryFromXML) parseQueryFromXML = nullptr;
  decltype(&::KRSearch_ReleaseQuery) releaseQuery = nullptr;
  decltype(&::KRSearch_Release) release = nullptr;
  decltype(&::KRSearch_LastError) lastError = nullptr;
  decltype(&::KRSearch_ReadHitListXML) readHitListXML = nullptr;
};

// The exports of the reference host run-time that the tool calls.
struct HostRuntime {
  void* module = nullptr;  // the handle that SetTYRTModule receives
  decltype(&::TYRT_LoadCatalog) loadCatalog = nullptr;
  // Optional, each null for a run-time without it: the catalog's size (the palette's status
  // line), the history of choices, the matched characters (the palette's highlight) and the
  // list of lines.
  decltype(&::TYRT_CatalogSize) catalogSize = nullptr;
  decltype(&::TYRT_AttachHistory) attachHistory = nullptr;
  decltype(&::TYRT_RecordChoice) recordChoice = nullptr;
  decltype(&::TYRT_MatchPositions) matchPositions = nullptr;
  decltype(&::TYRT_BeginLines) beginLines = nullptr;
  decltype(&::TYRT_AddLines) addLines = nullptr;
};

struct LoadedModules {
  HostRuntime hostRuntime;
  SearchClient client;
  SearchLibrary library;
};

// The folder the modules are loaded from: $PALETTE_SEARCH_LIB_DIR, or empty when that is unset
// or empty, for the loader's own search (the executable's RUNPATH, $ORIGIN/../lib).
std::string ModuleFolder();

// Loads libtyrt.so, libKRSearchClient.so and libTYPaletteSearch.so from `folder` (or by the
// loader's search when it is empty), in that order, and binds their functions. Throws
// ToolError (exit code 1) naming the module or export that is missing. The modules stay
// loaded until the process ends.
LoadedModules LoadModules(const std::string& folder);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_LIBRARY_LOADER_H
