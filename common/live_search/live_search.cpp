#include "live_search.h"

#include <utility>

namespace typs::live_search {

LiveSearch::LiveSearch(const SearchFunctions& functions, Sink& sink, uint32_t maxHits,
                       uint32_t batchSize)
    : functions_(functions), sink_(sink), maxHits_(maxHits), batchSize_(batchSize) {}

LiveSearch::~LiveSearch() {
  {
    std::scoped_lock lock(delivery_, state_);
    current_ = 0;
    currentSearch_ = nullptr;
  }
  // Only this thread changes the list, so it may be walked without the lock; a session stays
  // valid until Reap finishes it, and an abort after the final callback changes nothing.
  for (const auto& search : searches_) functions_.abortAsyncSearch(search->session);
  {
    std::unique_lock<std::mutex> lock(state_);
    ended_.wait(lock, [this] {
      for (const auto& search : searches_) {
        if (!search->ended) return false;
      }
      return true;
    });
  }
  Reap();
}

int32_t LiveSearch::Start(const std::string& queryXml, SearchId* id) {
  Reap();
  auto search = std::make_unique<Search>();
  search->owner = this;
  search->id = ++lastId_;
  Search* const started = search.get();
  started->session = functions_.initSearch(started);

  Search* previous = nullptr;
  {
    std::scoped_lock lock(delivery_, state_);
    previous = currentSearch_;
    current_ = started->session != nullptr ? started->id : 0;
    currentSearch_ = started->session != nullptr ? started : nullptr;
    if (started->session != nullptr) searches_.push_back(std::move(search));
  }
  // Outside the locks: the superseded search's worker may be waiting for the delivery lock.
  if (previous != nullptr) functions_.abortAsyncSearch(previous->session);
  if (started->session == nullptr) return kSearchOutOfMemory;

  const int32_t result = functions_.asyncSearch(started->session, queryXml.c_str(), &OnSearchEvent,
                                                maxHits_, batchSize_);
  if (result != 0) {
    // No worker started, so no callback will come.
    std::scoped_lock lock(delivery_, state_);
    started->ended = true;
    current_ = 0;
    currentSearch_ = nullptr;
    return result;
  }
  if (id != nullptr) *id = started->id;
  return 0;
}

void LiveSearch::Abort() {
  SearchSession* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(state_);
    if (currentSearch_ != nullptr && !currentSearch_->ended) session = currentSearch_->session;
  }
  // Still valid even if the search ends meanwhile: only this thread finishes sessions.
  if (session != nullptr) functions_.abortAsyncSearch(session);
}

SearchId LiveSearch::Current() const {
  std::lock_guard<std::mutex> lock(state_);
  return current_;
}

bool LiveSearch::Running() const {
  std::lock_guard<std::mutex> lock(state_);
  return currentSearch_ != nullptr && !currentSearch_->ended;
}

bool LiveSearch::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(state_);
  // Waits for the search current now, even if a later Start supersedes it meanwhile.
  Search* const waited = currentSearch_;
  if (waited == nullptr) return true;
  return ended_.wait_for(lock, timeout, [waited] { return waited->ended; });
}

void LiveSearch::Reap() {
  std::list<std::unique_ptr<Search>> ended;
  {
    std::lock_guard<std::mutex> lock(state_);
    for (auto it = searches_.begin(); it != searches_.end();) {
      auto next = std::next(it);
      if ((*it)->ended && it->get() != currentSearch_) ended.splice(ended.end(), searches_, it);
      it = next;
    }
  }
  for (const auto& search : ended) functions_.finishSearch(search->session);
}

void LiveSearch::OnSearchEvent(void* context, int32_t code, const char* xml) {
  auto* const search = static_cast<Search*>(context);
  LiveSearch* const self = search->owner;
  if (code == kSearchHitsAvailable) {
    if (xml == nullptr) return;
    std::lock_guard<std::mutex> lock(self->delivery_);
    if (search->id != self->current_) return;
    try {
      self->sink_.OnBatch(search->id, xml);
    } catch (...) {
      // The sink keeps its own record of what failed; the search has no use any more.
      self->functions_.abortAsyncSearch(search->session);
    }
    return;
  }

  // The final callback: kSearchComplete or kSearchStopped.
  {
    std::lock_guard<std::mutex> lock(self->delivery_);
    if (search->id == self->current_) {
      try {
        self->sink_.OnEnd(search->id, code);
      } catch (...) {
        // Nothing is left to stop; the end is recorded below all the same.
      }
    }
  }
  // Notified under the lock: the owner may free the record and itself as soon as it sees this.
  std::lock_guard<std::mutex> lock(self->state_);
  search->ended = true;
  self->ended_.notify_all();
}

}  // namespace typs::live_search
