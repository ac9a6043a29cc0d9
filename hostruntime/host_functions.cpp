// The exports: the six palette-search functions and the catalog functions. No exception leaves
// them; each turns failures into its nonzero result.
#include "host_functions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "catalog_store.h"
#include "export_guard.h"
#include "history.h"
#include "host_search.h"
#include "matcher.h"
#include "result_codes.h"
#include "tyrt.h"
#include "utf8/utf8.h"

// Keeps a function visible to users of the shared library even when it is built with hidden
// symbols as the default.
#define TYRT_EXPORT __attribute__((visibility("default")))

using tyrt::HostSearch;
using tyrt::InfoRecord;

extern "C" {

// With no result code to return, an unsupported mode and a failed construction both give null. The
// caller owns the search until PaletteSearchClose.
TYRT_EXPORT void* PaletteSearchNew(void* /*hostContext*/, int32_t mode) {
  if (mode != kPaletteSearchMode) return nullptr;
  try {
    return new HostSearch;
  } catch (...) {
    return nullptr;
  }
}

TYRT_EXPORT int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind,
                                          int32_t optionA, int32_t optionB,
                                          int32_t filterCategory) {
  return tyrt::Guarded([&] {
    if (hostSearch == nullptr) return tyrt::kInvalidArgument;
    auto* search = static_cast<HostSearch*>(hostSearch);
    if (kind < 0 || kind > 2) {
      // The former query is dropped too, so its entries cannot be taken for answers to the refused
      // one. Past this check the cast below sees only 0 to 2.
      search->ClearQuery();
      return tyrt::kUnknownKind;
    }
    tyrt::QueryOptions options;
    options.kind = static_cast<tyrt::QueryKind>(kind);
    options.matchKeywords = optionA != 0;
    options.wholeWords = optionB != 0;
    options.hideHidden = filterCategory != 0;
    // SetQuery may throw with the query half prepared. Clearing it leaves no partial state to
    // enumerate, and the rethrow lets Guarded choose the result code.
    try {
      search->SetQuery(tyrt::TextOf(text), options);
    } catch (...) {
      search->ClearQuery();
      throw;
    }
    return tyrt::kOk;
  });
}

TYRT_EXPORT int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info,
                                         int32_t includeDuplicates, int32_t* more) {
  return tyrt::Guarded([&] {
    // Set before the checks, so a caller that loops on `more` stops on a failure as well. The end
    // of the entries is kOk with 0 here.
    if (more != nullptr) *more = 0;
    if (hostSearch == nullptr || info == nullptr || more == nullptr) {
      return tyrt::kInvalidArgument;
    }
    auto* search = static_cast<HostSearch*>(hostSearch);
    if (!search->hasQuery()) return tyrt::kNoQuery;
    *more = search->Next(*reinterpret_cast<InfoRecord*>(info), includeDuplicates != 0) ? 1 : 0;
    return tyrt::kOk;
  });
}

// Records filled by this search stay readable afterwards: each has its own title and pins the
// catalog its other texts come from.
TYRT_EXPORT int32_t PaletteSearchClose(void* hostSearch) {
  delete static_cast<HostSearch*>(hostSearch);
  return tyrt::kOk;
}

TYRT_EXPORT int32_t PaletteInfoNew(PaletteInfo** info) {
  return tyrt::Guarded([&] {
    if (info == nullptr) return tyrt::kInvalidArgument;
    *info = nullptr;
    // The caller gets the address of `info` inside the record, and the other functions cast it
    // back, so `info` must stay at the record's very start. Until release() the unique_ptr frees
    // the record if reserve throws.
    auto record = std::make_unique<InfoRecord>();
    // Room for the number of any line of a list, so that delivering one allocates nothing.
    record->location.reserve(tyrt::kLineNumberDigits);
    *info = &record.release()->info;
    return tyrt::kOk;
  });
}

TYRT_EXPORT int32_t PaletteInfoDelete(PaletteInfo* info) {
  delete reinterpret_cast<InfoRecord*>(info);
  return tyrt::kOk;
}

int32_t TYRT_LoadCatalog(const char* path, char* error, size_t errorSize) {
  return tyrt::GuardedWithMessage(error, errorSize, [&] {
    tyrt::LoadResult loaded = tyrt::LoadCatalogFile(path);
    // Returns before UseCatalog, so a refused file leaves the catalog in use as it was.
    if (loaded.catalog == nullptr) {
      tyrt::WriteError(loaded.error, error, errorSize);
      return path == nullptr ? tyrt::kInvalidArgument : tyrt::kCatalogRefused;
    }
    // The catalog is put in use before the history's entries are looked up in it. A search with a
    // query set keeps the catalog it took in SetQuery.
    tyrt::UseCatalog(loaded.catalog);
    tyrt::FindHistoryEntries(loaded.catalog);
    tyrt::WriteError({}, error, errorSize);
    return tyrt::kOk;
  });
}

int32_t TYRT_MatchPositions(const char16_t* text, const char16_t* title, int32_t wholeWords,
                            uint32_t* positions, int32_t capacity) {
  // Null positions are fine with a capacity of 0 or less: the call then only counts.
  if (title == nullptr || (positions == nullptr && capacity > 0)) return tyrt::kInvalidArgument;
  return tyrt::Guarded([&] {
    const std::vector<uint32_t> found =
        tyrt::MatchPositions(tyrt::TextOf(text), std::u16string_view(title), wholeWords != 0);
    // A negative capacity counts as 0. With five positions found and room for three, three are
    // stored and 5 is returned, which tells the caller how much room is needed.
    const size_t stored = std::min(found.size(), static_cast<size_t>(std::max(capacity, 0)));
    std::copy_n(found.begin(), stored, positions);
    return static_cast<int32_t>(std::min<size_t>(found.size(), INT32_MAX));
  });
}

int64_t TYRT_CatalogSize(void) { return static_cast<int64_t>(tyrt::CurrentCatalog()->size()); }

void TYRT_UseDefaultCatalog(void) {
  // The same two steps in the same order as TYRT_LoadCatalog. Guarded is here to hold exceptions
  // in; its result is dropped, as the function returns nothing.
  tyrt::Guarded([] {
    tyrt::UseCatalog(tyrt::DefaultCatalog());
    tyrt::FindHistoryEntries(tyrt::DefaultCatalog());
    return tyrt::kOk;
  });
}

}  // extern "C"
