// Starts the interactive palette's searches on a thread of its own. Asking the library for a
// search sets the query on the host's search on the calling thread, which a host may take its
// time over; with this thread in between, the palette never waits for it, and queries typed
// meanwhile collapse into the latest one.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_SEARCH_STARTER_H
#define TOOLS_PALETTE_SEARCH_PALETTE_SEARCH_STARTER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "live_search/live_search.h"

namespace palette_search {

class SearchStarter {
 public:
  // Both run on the starter's thread. `starting` runs right before each Start with the id the
  // search gets (so that it comes before any of the search's batches); `failed` after a Start
  // that returned nonzero, with the result. This thread must be the live search's only caller
  // of Start and Abort while the starter lives.
  using Starting = std::function<void(uint64_t request, typs::live_search::SearchId id)>;
  using Failed = std::function<void(uint64_t request, int32_t result)>;
  SearchStarter(typs::live_search::LiveSearch& live, Starting starting, Failed failed);
  // Waits for a Start under way; a request not yet taken is dropped.
  ~SearchStarter();
  SearchStarter(const SearchStarter&) = delete;
  SearchStarter& operator=(const SearchStarter&) = delete;

  // Asks for a search with `queryXml`, or, without one, for the current search to be aborted
  // (a query that cannot be searched). Replaces a request not yet taken. Never waits.
  void Request(uint64_t request, std::optional<std::string> queryXml);

  // Takes no more requests (one not yet taken is dropped) and tells whether a Start is still
  // under way: the host may hold it for as long as it likes, so a palette that is leaving can
  // learn that waiting for the destructor would wait for the host. Never waits.
  bool StopTaking();

 private:
  void Run();
  // Acts on one request taken from Run.
  void Take(uint64_t request, std::optional<std::string> queryXml);

  typs::live_search::LiveSearch& live_;
  Starting starting_;
  Failed failed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  uint64_t request_ = 0;
  std::optional<std::string> queryXml_;
  bool stopping_ = false;
  bool startingNow_ = false;                // a request taken and its Start not yet returned
  typs::live_search::SearchId issued_ = 0;  // only the starter's thread
  std::thread thread_;                      // last: started once the rest is ready
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_SEARCH_STARTER_H
