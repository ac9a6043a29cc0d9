#include "palette_search.h"

#include <QMetaObject>
#include <utility>

#include "palette_query.h"

namespace desktop_palette {
namespace {

typs::live_search::SearchFunctions FunctionsOf(const HostModules& modules) {
  typs::live_search::SearchFunctions functions;
  functions.initSearch = modules.initSearch;
  functions.finishSearch = modules.finishSearch;
  functions.abortAsyncSearch = modules.abortAsyncSearch;
  functions.asyncSearch = modules.asyncSearch;
  return functions;
}

}  // namespace

PaletteSearch::PaletteSearch(const HostModules& modules, HitListModel& model, SearchLimits limits)
    : model_(model),
      generationBase_(model.generation()),
      functions_(FunctionsOf(modules)),
      sink_(modules, model, generationBase_),
      live_(functions_, sink_, limits.maxHits, limits.batchSize) {}

PaletteSearch::~PaletteSearch() = default;  // live_'s destructor does the waiting

int32_t PaletteSearch::search(const QString& text) {
  // Every Start takes the next id, so this is the new search's id plus the base, also when
  // the search could not start.
  const quint64 generation = generationBase_ + ++starts_;
  const int32_t result = live_.Start(PaletteQueryXml(text));
  // The worker may have posted batches already; they wait in the GUI thread's queue until this
  // returns to the event loop, so the model learns the new generation first.
  model_.beginSearch(generation, text);
  if (result != 0) model_.endSearch(generation, false);
  return result;
}

void PaletteSearch::BatchSink::OnBatch(typs::live_search::SearchId search, const char* xml) {
  // Parsed here, off the GUI thread; the XML is gone when this returns, the hits are not.
  HitBatch hits = ReadHitBatch(modules_, xml);
  HitListModel* model = model_;
  const quint64 generation = generationBase_ + search;
  QMetaObject::invokeMethod(
      model, [model, generation, hits = std::move(hits)] { model->addBatch(generation, hits); },
      Qt::QueuedConnection);
}

void PaletteSearch::BatchSink::OnEnd(typs::live_search::SearchId search, int32_t code) {
  HitListModel* model = model_;
  const quint64 generation = generationBase_ + search;
  const bool completed = code == kSearchComplete;
  QMetaObject::invokeMethod(
      model, [model, generation, completed] { model->endSearch(generation, completed); },
      Qt::QueuedConnection);
}

}  // namespace desktop_palette
