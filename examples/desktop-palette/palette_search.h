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
class PaletteSearch : private typs::live_search::Sink {
 public:
  PaletteSearch(const HostModules& modules, HitListModel& model, SearchLimits limits);
  // Aborts the running search and waits for its final callback (no longer: an abort is seen at
  // the worker's next host call), then finishes every session.
  ~PaletteSearch() override;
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
  // typs::live_search::Sink, on the worker thread under the live search's delivery lock.
  void OnBatch(typs::live_search::SearchId search, const char* xml) override;
  void OnEnd(typs::live_search::SearchId search, int32_t code) override;

  const HostModules& modules_;
  HitListModel* model_;  // outlives this: a worker posts to it until the destructor is done
  // The model's generation of a search is its id plus this, the last generation the model had
  // seen before: ids start at 1 in every live search, and a window closed and shown again makes
  // a new one, so an id alone could name a search of the one before.
  const quint64 generationBase_;
  quint64 starts_ = 0;  // calls of search(); each takes the next id, even when it fails
  typs::live_search::SearchFunctions functions_;
  typs::live_search::LiveSearch live_;
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_PALETTE_SEARCH_H
