// The three modules a desktop host loads to search its palettes, bound by name as any host
// binds them: the host run-time, the search client and the palette-search library.
#ifndef EXAMPLES_DESKTOP_PALETTE_HOST_MODULES_H
#define EXAMPLES_DESKTOP_PALETTE_HOST_MODULES_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "KRSearchClientExtras.h"
#include "TYPaletteSearch.h"
#include "tyrt.h"

namespace desktop_palette {

// The run-time's match positions (hostruntime/include/tyrt.h): the UTF-16 indices into `title`
// of the characters that `text` matches, ascending; returns how many there are in all.
using MatchPositionsFunction = decltype(&::TYRT_MatchPositions);

struct HostModules {
  // libTYPaletteSearch.so: what a search as you type needs of the nine exports.
  decltype(&::InitSearch) initSearch = nullptr;
  decltype(&::FinishSearch) finishSearch = nullptr;
  decltype(&::AbortAsyncSearch) abortAsyncSearch = nullptr;
  decltype(&::AsyncSearch) asyncSearch = nullptr;
  decltype(&::SetTYRTModule) setTYRTModule = nullptr;
  // libKRSearchClient.so: the reader of the hit-list XML that the callbacks receive.
  decltype(&::KRSearch_ReadHitListXML) readHitListXML = nullptr;
  // The host run-time. Its extras are null when it does not export them: a run-time other than
  // ours still searches, without highlighting, a catalog of the user's, the catalog's size or a
  // history of choices.
  void* runtime = nullptr;
  decltype(&::TYRT_LoadCatalog) loadCatalog = nullptr;
  MatchPositionsFunction matchPositions = nullptr;
  decltype(&::TYRT_CatalogSize) catalogSize = nullptr;
  decltype(&::TYRT_AttachHistory) attachHistory = nullptr;
  decltype(&::TYRT_RecordChoice) recordChoice = nullptr;
};

class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads libtyrt.so, libKRSearchClient.so and libTYPaletteSearch.so, in that order, from
// `folder`, or by bare name when it is empty (the loader then searches LD_LIBRARY_PATH and the
// executable's RUNPATH); binds the functions and names the run-time with SetTYRTModule. Throws
// ModuleError naming the module or export that is missing. The modules stay loaded until the
// process ends.
HostModules LoadHostModules(const std::string& folder = std::string());

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_HOST_MODULES_H
