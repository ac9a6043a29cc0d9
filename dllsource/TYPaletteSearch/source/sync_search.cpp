#include "sync_search.h"

#include "KRSearchClient.h"
#include "client_results.h"
#include "host_functions.h"
#include "palette_hit.h"
#include "query_translation.h"

namespace typs {

int32_t RunSyncSearch(SearchSession* session, const char* queryXml, char** resultXml,
                      uint32_t maxHits) {
  SearchQuery* query = nullptr;
  PaletteInfo* info = nullptr;
  SearchHitList* hits = nullptr;
  int32_t result = 0;

  // A parse that ran out of memory says nothing about the query: reported, not found unusable.
  const bool parseOutOfMemory =
      KRSearch_ParseQueryFromXML(queryXml, &query) == kClientOutOfMemory && query == nullptr;
  const HostQueryOutcome outcome =
      parseOutOfMemory ? HostQueryOutcome{} : PrepareHostQuery(session, query);
  if (parseOutOfMemory) {
    result = kSearchOutOfMemory;
  } else if (outcome.status == HostQueryOutcome::Status::kHostRefused) {
    result = outcome.hostResult;
  } else if (outcome.status == HostQueryOutcome::Status::kReady) {
    PaletteInfoNew(&info);
    // Without a record there is nothing the host could fill: report it like a missing hit list
    // rather than hand the host a null record.
    if (info != nullptr) hits = KRSearch_NewHitList();
    if (hits == nullptr) {
      result = kSearchOutOfMemory;
    } else {
      uint32_t hitCount = 0;
      int32_t more = 0;
      while (HostGetNext(session, info, outcome.includeDuplicates, &more) == 0 && more != 0) {
        SearchHit* hit = MakePaletteHit(info);
        if (hit == nullptr) continue;  // not counted toward the limit
        // A hit the list could not hold is gone with it: skipped like one never made.
        if (hits->Add(hit) != 0) continue;
        ++hitCount;
        if (maxHits != 0 && hitCount >= maxHits) break;
      }
      // Rendered aside, so that a search without memory for its XML leaves resultXml alone.
      char* xml = nullptr;
      if (KRSearch_ConvertHitListToXML(hits, &xml) == kClientOutOfMemory) {
        KRSearch_Release(xml);
        result = kSearchOutOfMemory;
      } else {
        *resultXml = xml;
      }
    }
  }
  // Every path releases the same three objects in the same order, null or not.
  PaletteInfoDelete(info);
  KRSearch_ReleaseHitList(hits);
  KRSearch_ReleaseQuery(query);
  return result;
}

}  // namespace typs
