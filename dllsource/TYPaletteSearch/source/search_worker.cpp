#include "search_worker.h"

#include <pthread.h>

#include "client_results.h"
#include "hit_fetch.h"
#include "loopless_event_dispatcher.h"
#include "thread_annotations.h"

namespace typs {

bool DeliverHitBatch(SearchHitList* list, SearchCallback callback, void* hostContext,
                     int32_t code) {
  char* xml = nullptr;
  if (list != nullptr && !list->IsEmpty()) {
    if (KRSearch_ConvertHitListToXML(list, &xml) == kClientOutOfMemory) {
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
  ReleaseSession(session);
  if (params.callback != nullptr) params.callback(hostContext, code, nullptr);
  // Every callback is followed by one release of the XML it was given, null included, so that a
  // search client that pairs releases with renderings sees the same count on every path.
  KRSearch_Release(nullptr);
}

// Fetches the search's hits, delivering its batches. Gives the final code: kSearchComplete after
// the final delivery, or kSearchStopped with the pending hits left in `hits`.
template <typename StopWanted>
int32_t CollectHits(const AsyncSearchParams& params, PaletteInfo* info, SearchHitList* hits,
                    SearchHitList* discarded, const StopWanted& stopWanted) {
  SearchSession* session = params.session;
  const FetchLimits limits{params.includeDuplicates, params.maxHits, params.batchSize};
  const bool ended = FetchHits(session, limits, info, hits, discarded, stopWanted, [&] {
    // A batch that cannot be rendered now goes out with the next delivery.
    DeliverHitBatch(hits, params.callback, session->hostContext, kSearchHitsAvailable);
  });
  if (!ended) return kSearchStopped;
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
  GiveLooplessDispatcher(*this);
}

CPaletteSearchThread::~CPaletteSearchThread() { DropUnusedDispatcher(*this); }

void NameCurrentThread(const char* name) {
  // The name as ps and debuggers show it; Linux keeps it in the thread, nothing is allocated.
  pthread_setname_np(pthread_self(), name);
}

void CPaletteSearchThread::run() {
  runningOn.store(QThread::currentThreadId(), std::memory_order_relaxed);
  NameCurrentThread("TYPS search");
  AsyncSearchParams* searchParams = params;
  // The caller's abort, or the registry's request at exit.
  auto stopWanted = [this, session = searchParams->session] {
    return AbortRequested(session) || StopRequested();
  };
  PaletteInfo* info = nullptr;
  SearchHitList* hits = nullptr;
  SearchHitList* discarded = nullptr;
  int32_t finalCode = kSearchStopped;
  // Without its record or list the search stops at once.
  if (!stopWanted() && MakeFetchRecords(&info, &hits, &discarded)) {
    finalCode = CollectHits(*searchParams, info, hits, discarded, stopWanted);
  }
  ReportFinal(*searchParams, finalCode);
  // After the final callback, as on every path.
  ReleaseFetchRecords(info, hits, discarded);
  delete searchParams;
  runningOn.store(nullptr, std::memory_order_relaxed);
  // Orders everything above before the registry's deletion of this object.
  AnnotateHappensBefore(this);
}

void DiscardSearchParams(AsyncSearchParams* params) {
  ReleaseSession(params->session);
  delete params;
}

}  // namespace typs
