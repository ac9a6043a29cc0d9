// The fetch loop that both searches run: entries pulled from the host one at a time, each
// wrapped as a hit and added to the search's list, up to the hit limit. The synchronous search
// runs it with no batches and no stop; the worker with its batch callback and its abort poll.
#ifndef TYPALETTESEARCH_HIT_FETCH_H
#define TYPALETTESEARCH_HIT_FETCH_H

#include <cstdint>

#include "KRSearchClient.h"
#include "host_functions.h"
#include "palette_hit.h"
#include "search_session.h"

namespace typs {

// What one search fetches; fixed once the host has accepted the query.
struct FetchLimits {
  uint8_t includeDuplicates;  // 0 or 1, passed to every PaletteSearchGetNext
  uint32_t maxHits;           // 0: no limit
  uint32_t batchSize;         // 0: no batch during the search
};

// The record the host fills and the list that collects the hits, both null until made. False
// when either cannot be made: without a record there is nothing the host could fill, so no list
// is asked for either, and the search treats that like a missing list. `discarded` receives a
// second list, made beforehand, that takes the hits that cannot be made whole (the client has
// no other release for a hit): when one fails, making a list for it then would fail as likely,
// and the hit would stay allocated. Without it (null) the search goes on as before.
inline bool MakeFetchRecords(PaletteInfo** info, SearchHitList** hits, SearchHitList** discarded) {
  PaletteInfoNew(info);
  if (*info != nullptr) *hits = KRSearch_NewHitList();
  if (*hits != nullptr) *discarded = KRSearch_NewHitList();
  return *hits != nullptr;
}

// Releases what MakeFetchRecords made, null or not: the record and the hits' list are released
// on every path, so a host or client that counts them sees the same calls whatever failed; the
// hits' list goes last.
inline void ReleaseFetchRecords(PaletteInfo* info, SearchHitList* hits, SearchHitList* discarded) {
  PaletteInfoDelete(info);
  if (discarded != nullptr) KRSearch_ReleaseHitList(discarded);
  KRSearch_ReleaseHitList(hits);
}

// Pulls entries into `hits` until the host has no more or fails (a failing call ends the search
// like the end of the entries), the limit is reached, or `stopWanted()`, asked before each
// fetch, says to stop. Calls `onBatch()` each time the count of hits reaches a multiple of
// `limits.batchSize`, after the limit test, so the hit that reaches the limit goes out with the
// caller's final delivery. True when the entries ran out or the limit was reached; false when
// stopped, with the hits since the last batch still in `hits`. An entry that gives no hit, or a
// hit the list cannot hold, counts neither for the limit nor for a batch.
template <typename StopWanted, typename OnBatch>
bool FetchHits(SearchSession* session, const FetchLimits& limits, PaletteInfo* info,
               SearchHitList* hits, SearchHitList* discarded, const StopWanted& stopWanted,
               const OnBatch& onBatch) {
  uint32_t hitCount = 0;
  int32_t more = 0;
  // Held from one batch to the next; released for each batch's callback, which may abort,
  // finish or search again on this very session, and at the end, before the final delivery.
  HostFetch fetch(session);
  for (;;) {
    if (stopWanted()) return false;
    if (fetch.GetNext(info, limits.includeDuplicates, &more) != 0 || more == 0) break;
    SearchHit* hit = MakePaletteHit(info, discarded);
    if (hit == nullptr) continue;
    // A hit the list could not hold is gone with it: skipped like one never made.
    if (hits->Add(hit) != 0) continue;
    ++hitCount;
    if (limits.maxHits != 0 && hitCount >= limits.maxHits) break;
    if (limits.batchSize != 0 && hitCount % limits.batchSize == 0) {
      fetch.Pause();
      onBatch();
      fetch.Resume();
    }
  }
  return true;
}

}  // namespace typs

#endif  // TYPALETTESEARCH_HIT_FETCH_H
