#include "sync_search.h"

#include "KRSearchClient.h"
#include "client_results.h"
#include "hit_fetch.h"
#include "query_translation.h"

namespace typs {

int32_t RunSyncSearch(SearchSession* session, const char* queryXml, char** resultXml,
                      uint32_t maxHits) {
  SearchQuery* query = nullptr;
  PaletteInfo* info = nullptr;
  SearchHitList* hits = nullptr;
  SearchHitList* discarded = nullptr;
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
    if (!MakeFetchRecords(&info, &hits, &discarded)) {
      result = kSearchOutOfMemory;
    } else {
      // One list for the whole search: no batches, and nothing can stop it.
      const FetchLimits limits{outcome.includeDuplicates, maxHits, 0};
      const auto neverStop = [] { return false; };
      const auto noBatch = [] {};
      FetchHits(session, limits, info, hits, discarded, neverStop, noBatch);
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
  // Every path releases the record, the list and the query in the same order, null or not.
  ReleaseFetchRecords(info, hits, discarded);
  KRSearch_ReleaseQuery(query);
  return result;
}

}  // namespace typs
