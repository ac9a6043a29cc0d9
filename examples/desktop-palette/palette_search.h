// The palette's search as you type: one live search whose batches reach the hit-list model on
// the GUI thread. Each keystroke supersedes the search before it; the library's worker thread
// only parses a batch and posts it, and the model drops whatever names a superseded search.
#ifndef EXAMPLES_DESKTOP_PALETTE_PALETTE_SEARCH_H
#define EXAMPLES_DESKTOP_PALETTE_PALETTE_SEARCH_H

#include <QObject>
#include <QString>

#include "hit_list_model.h"
#include "host_modules.h"
#include "live_search/live_search.h"

namespace desktop_palette {

// How much one search delivers, and in what steps.
struct SearchLimits {
  uint32_t maxHits = 500;  // more than anyone scrolls through in a palette
  uint32_t batchSize = 25;
};

// Lives on the GUI thread and is used from it only; its sink runs on the library's workers.
class PaletteSearch {
 public:
  PaletteSearch(const HostModules& modules, HitListModel& model, SearchLimits limits);
  // Aborts the running search and waits for its final callback (no longer: an abort is seen at
  // the worker's next host call), then finishes every session.
  ~PaletteSearch();
  PaletteSearch(const PaletteSearch&) = delete;
  PaletteSearch& operator=(const PaletteSearch&) = delete;

  // Starts the search for `text`, superseding the one before, and empties the model for it
  // (under a generation greater than any the model has had).
  // Never waits for a search. Returns 0, or the library's nonzero result (the model then holds
  // an ended, empty search).
  int32_t search(const QString& text);

  // Whether the current search has yet to make its final callback.
  bool running() const { return live_.Running(); }

 private:
  // Runs on the worker threads, one call at a time, under the live search's delivery lock: turns
  // a batch into hits and posts them, and posts the end. A member of its own, destroyed only
  // after the live search has waited for its last call.
  class BatchSink : public typs::live_search::Sink {
   public:
    BatchSink(const HostModules& modules, HitListModel& model, quint64 generationBase)
        : modules_(modules), model_(&model), generationBase_(generationBase) {}
    void OnBatch(typs::live_search::SearchId search, const char* xml) override;
    void OnEnd(typs::live_search::SearchId search, int32_t code) override;

   private:
    const HostModules& modules_;
    HitListModel* const model_;  // outlives the live search, whose workers post to it
    const quint64 generationBase_;
  };

  HitListModel& model_;
  // The model's generation of a search is its id plus this, the last generation the model had
  // seen before: ids start at 1 in every live search, and a window closed and shown again makes
  // a new one, so an id alone could name a search of the one before.
  const quint64 generationBase_;
  quint64 starts_ = 0;  // calls of search(); each takes the next id, even when it fails
  typs::live_search::SearchFunctions functions_;
  BatchSink sink_;
  typs::live_search::LiveSearch live_;  // the last member: destroyed, and done waiting, first
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_PALETTE_SEARCH_H
