#include "search_worker.h"

#include <pthread.h>

#include "client_results.h"
#include "host_functions.h"
#include "loopless_event_dispatcher.h"
#include "palette_hit.h"
#include "thread_annotations.h"

bool DeliverHitBatch(SearchHitList* list, SearchCallback callback, void* hostContext,
                     int32_t code) {
  char* xml = nullptr;
  if (list != nullptr && !list->IsEmpty()) {
    if (KRSearch_ConvertHitListToXML(list, &xml) == typs::kClientOutOfMemory) {
      // Nothing is lost: the hits stay pending, for the next delivery to carry.
      KRSearch_Release(xml);
      return false;
    }
    list->Clear();
  }
  if (callback != nullptr) callback(hostContext, code, xml);
  KRSearch_Release(xml);  // also null: the release is unconditional
  return true;
}

namespace {

// The worker's last use of the session: reads what the final callback needs, hands the session
// back (which may close it, when FinishSearch already came) and reports `code`.
void ReportFinal(const AsyncSearchParams& params, int32_t code) {
  SearchSession* session = params.session;
  void* hostContext = session->hostContext;
  typs::ReleaseSession(session);
  if (params.callback != nullptr) params.callback(hostContext, code, nullptr);
  // Every callback is followed by one release of the XML it was given, null included, so that a
  // search client that pairs releases with renderings sees the same count on every path.
  KRSearch_Release(nullptr);
}

// Pulls entries until the host has no more, fails, the limit is reached or `stopWanted` says
// to stop. Gives the final code: kSearchComplete after the final delivery, or kSearchStopped with
// the pending hits left in `hits`.
template <typename StopWanted>
int32_t CollectHits(const AsyncSearchParams& params, PaletteInfo* info, SearchHitList* hits,
                    const StopWanted& stopWanted) {
  SearchSession* session = params.session;
  uint32_t hitCount = 0;
  int32_t more = 0;
  for (;;) {
    if (stopWanted()) return kSearchStopped;
    if (typs::HostGetNext(session, info, params.includeDuplicates, &more) != 0 || more == 0) {
      break;  // a failing host call ends the search like the end of the entries
    }
    SearchHit* hit = typs::MakePaletteHit(info);
    if (hit == nullptr) continue;  // counts neither for the limit nor for a batch
    // A hit the list could not hold is gone with it: skipped like one never made.
    if (hits->Add(hit) != 0) continue;
    ++hitCount;
    // The limit comes first: the hit that reaches it goes out with the final delivery.
    if (params.maxHits != 0 && hitCount >= params.maxHits) break;
    if (params.batchSize != 0 && hitCount % params.batchSize == 0) {
      // A batch that cannot be rendered now goes out with the next delivery.
      DeliverHitBatch(hits, params.callback, session->hostContext, kSearchHitsAvailable);
    }
  }
  // Pending hits that cannot be rendered even now cannot be delivered: the search stops, as it
  // would when aborted, rather than complete without them.
  if (!DeliverHitBatch(hits, params.callback, session->hostContext, kSearchHitsAvailable)) {
    return kSearchStopped;
  }
  return kSearchComplete;
}

}  // namespace

CPaletteSearchThread::CPaletteSearchThread() : QThread(nullptr) {
  // Nothing that Qt would allocate or open on the new thread as it starts: no dispatcher of its
  // own and no object name (run names the thread instead).
  typs::GiveLooplessDispatcher(*this);
}

CPaletteSearchThread::~CPaletteSearchThread() { typs::DropUnusedDispatcher(*this); }

namespace typs {

void NameCurrentThread(const char* name) {
  // The name as ps and debuggers show it; Linux keeps it in the thread, nothing is allocated.
  pthread_setname_np(pthread_self(), name);
}

}  // namespace typs

void CPaletteSearchThread::run() {
  runningOn.store(QThread::currentThreadId(), std::memory_order_relaxed);
  typs::NameCurrentThread("TYPS search");
  AsyncSearchParams* searchParams = params;
  // The caller's abort, or the registry's request at exit.
  auto stopWanted = [this, session = searchParams->session] {
    return typs::AbortRequested(session) || StopRequested();
  };
  PaletteInfo* info = nullptr;
  SearchHitList* hits = nullptr;
  int32_t finalCode = kSearchStopped;
  if (!stopWanted()) {
    PaletteInfoNew(&info);
    // Without a record there is nothing the host could fill: stop as without a hit list.
    if (info != nullptr) hits = KRSearch_NewHitList();
    if (hits != nullptr) finalCode = CollectHits(*searchParams, info, hits, stopWanted);
  }
  ReportFinal(*searchParams, finalCode);
  // Every path releases the same objects in the same order, null or not.
  PaletteInfoDelete(info);
  KRSearch_ReleaseHitList(hits);
  delete searchParams;
  runningOn.store(nullptr, std::memory_order_relaxed);
  // Orders everything above before the registry's deletion of this object.
  typs::AnnotateHappensBefore(this);
}

namespace typs {

void DiscardSearchParams(AsyncSearchParams* params) {
  ReleaseSession(params->session);
  delete params;
}

}  // namespace typs
