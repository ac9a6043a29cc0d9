/*
 * Hands searches to a worker thread through a single slot guarded by a mutex. Request fills the
 * slot and wakes Run, which empties it and passes the content to Take, where the live search is
 * started or aborted. Stopping wins over a filled slot.
 */
#include "palette/search_starter.h"

#include <utility>

namespace palette_search {

SearchStarter::SearchStarter(typs::live_search::LiveSearch& live, Starting starting, Failed failed)
    : live_(live), starting_(std::move(starting)), failed_(std::move(failed)) {
  thread_ = std::thread([this] { Run(); });
}

SearchStarter::~SearchStarter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SearchStarter::Request(uint64_t request, std::optional<std::string> queryXml) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwrites what waits: if 5, 6 and 7 come while 4 is being started, only 7 is taken next.
    pending_ = true;
    request_ = request;
    queryXml_ = std::move(queryXml);
  }
  changed_.notify_all();
}

bool SearchStarter::StopTaking() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  return startingNow_;
}

void SearchStarter::Run() {
  for (;;) {
    uint64_t request = 0;
    std::optional<std::string> queryXml;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      startingNow_ = false;
      changed_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
      request = request_;
      // The optional stays engaged after the move; pending_ alone tells whether a request waits.
      queryXml = std::move(queryXml_);
      startingNow_ = true;
    }
    // Runs without the lock, so Request and StopTaking need not wait while Start is held up.
    Take(request, std::move(queryXml));
  }
}

void SearchStarter::Take(uint64_t request, std::optional<std::string> queryXml) {
  if (!queryXml) {
    live_.Abort();
    return;
  }
  // A live search numbers its searches 1, 2, ..., one per Start.
  const typs::live_search::SearchId id = ++issued_;
  try {
    starting_(request, id);
  } catch (...) {
    // The palette could not be told; the search would be one it never shows.
    failed_(request, kSearchOutOfMemory);
    live_.Abort();
    return;
  }
  const int32_t result = live_.Start(*queryXml);
  if (result != 0) failed_(request, result);
}

}  // namespace palette_search
