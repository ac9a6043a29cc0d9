// The search worker: one thread per asynchronous search, reporting through the caller's
// callback.
#ifndef TYPALETTESEARCH_SEARCH_WORKER_H
#define TYPALETTESEARCH_SEARCH_WORKER_H

#include <QThread>
#include <atomic>
#include <cstdint>

#include "KRSearchClient.h"
#include "TYPaletteSearch.h"
#include "search_session.h"

namespace typs {

// Hands one asynchronous search to its worker. Filled by AsyncSearch before the hand-over and
// never changed afterwards; the worker's run deletes it as its last step. The worker holds one
// of the session's holders from the hand-over until its final callback.
struct AsyncSearchParams {
  SearchSession* session;     // not owned
  SearchCallback callback;    // may be null: the search then runs without reports
  uint8_t includeDuplicates;  // 0 or 1, passed to every PaletteSearchGetNext
  uint32_t maxHits;           // 0: no limit
  uint32_t batchSize;         // 0: no batch during the search, every hit in the final delivery
};

// Renders the pending hits of `list` (may be null) as XML, empties the list, and calls
// `callback` (may be null) with `hostContext`, `code` and the XML, or a null XML when nothing
// was pending. The XML is released once the callback returns. False, with nothing called and
// the hits left pending, when the client has no memory to render them.
bool DeliverHitBatch(SearchHitList* list, SearchCallback callback, void* hostContext, int32_t code);

// The thread of one asynchronous search. Created, started and deleted by the worker registry;
// `params` is stored before the thread starts. The constructor throws std::bad_alloc when
// memory runs out.
class CPaletteSearchThread : public QThread {
 public:
  CPaletteSearchThread();
  ~CPaletteSearchThread() override;

  AsyncSearchParams* params = nullptr;

  // Makes the search stop at its next poll as an abort would, without touching its session
  // (which may be gone by then): the registry's request at process exit. Any thread may call it.
  void RequestStop() { stopRequested.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stopRequested.load(std::memory_order_relaxed); }

  // True when called on this worker's own thread while its run is under way (a callback that
  // ends the process, say). Reads only what run itself stores.
  bool RunsOnCallingThread() const {
    return runningOn.load(std::memory_order_relaxed) == QThread::currentThreadId();
  }

 protected:
  // Makes exactly one final callback (kSearchComplete or kSearchStopped) when a callback is
  // given, releases everything it made and deletes `params`.
  void run() override;

 private:
  std::atomic<bool> stopRequested{false};
  std::atomic<Qt::HANDLE> runningOn{nullptr};  // the thread of run, from its start to its end
};

// Names the calling thread (at most 15 characters) without allocating.
void NameCurrentThread(const char* name);

// Drops a record that no worker will ever run, with the session holder it carries.
void DiscardSearchParams(AsyncSearchParams* params);

}  // namespace typs

#endif  // TYPALETTESEARCH_SEARCH_WORKER_H
