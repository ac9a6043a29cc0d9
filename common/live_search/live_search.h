// "The current search" of a search-as-you-type front end over the palette-search library: each
// Start aborts the search before it and begins a new one in a session of its own; batches of a
// superseded search never reach the sink; destruction waits for every final callback and
// finishes every session. Free of any user interface, so a terminal, a GUI and a batch run can
// share it.
#ifndef COMMON_LIVE_SEARCH_LIVE_SEARCH_H
#define COMMON_LIVE_SEARCH_LIVE_SEARCH_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "TYPaletteSearch.h"

namespace typs::live_search {

// The library's exports that a live search calls, whether the library was linked (pass
// &InitSearch, ...) or loaded with dlopen (pass what dlsym returned).
struct SearchFunctions {
  SearchSession* (*initSearch)(void* hostContext) = nullptr;
  int32_t (*finishSearch)(SearchSession* session) = nullptr;
  int32_t (*abortAsyncSearch)(SearchSession* session) = nullptr;
  int32_t (*asyncSearch)(SearchSession* session, const char* queryXml, SearchCallback callback,
                         uint32_t maxHits, uint32_t batchSize) = nullptr;
};

// Identifies one search started by a LiveSearch; the first is 1, and each Start adds one.
using SearchId = uint64_t;

// Receives what the current search delivers. Both calls come on the library's worker thread, one
// at a time, and hold the live search's delivery lock: while one runs, Start waits for it to
// return, and once Start has returned, no call for an earlier search follows. So a sink must be
// quick (parse, queue, wake its own thread) and must never call Start, Abort or the destructor
// of its live search.
class Sink {
 public:
  virtual ~Sink() = default;
  // One batch of hit-list XML, valid only during the call. A batch with no hits never comes.
  // An exception thrown here aborts the search; the sink is expected to keep its own record.
  virtual void OnBatch(SearchId search, const char* xml) = 0;
  // The end of the current search: kSearchComplete, or kSearchStopped when it was aborted
  // through Abort or could not run to its end (the library ran out of memory).
  virtual void OnEnd(SearchId search, int32_t code) = 0;
};

// Start, Abort and the destructor are called by one thread at a time (the owner's); Current,
// Running and WaitForEnd by any thread.
class LiveSearch {
 public:
  // `functions` and `sink` must outlive the live search. `maxHits` and `batchSize` are passed to
  // every AsyncSearch as they are (0: no limit; 0: every hit in the final delivery).
  LiveSearch(const SearchFunctions& functions, Sink& sink, uint32_t maxHits, uint32_t batchSize);
  // Aborts every search still running, waits for each one's final callback, and finishes every
  // session. No sink call begins once it has started. It waits with no time limit, as the library's
  // own exit does: a host whose entries never come keeps it waiting.
  ~LiveSearch();
  LiveSearch(const LiveSearch&) = delete;
  LiveSearch& operator=(const LiveSearch&) = delete;

  // Supersedes the current search, if any (aborted, its batches dropped from now on), and starts
  // `queryXml` in a new session. Never waits for a search. Returns 0 and sets `*id` (when given)
  // to the new search's id; or returns the library's nonzero result (or kSearchOutOfMemory when
  // no session could be made), with no search current. The query must be one the library will
  // search with (a Palette domain, a term, a known kind): for an unusable query the library
  // returns 0 but never calls back, and the destructor would wait for it forever.
  int32_t Start(const std::string& queryXml, SearchId* id = nullptr);

  // Asks the current search to stop; its end is still reported to the sink (kSearchStopped, or
  // kSearchComplete when its last fetch had already begun). Does nothing without one.
  void Abort();

  // The id of the current search, 0 before the first Start or after a Start that failed.
  SearchId Current() const;

  // Whether the current search has yet to make its final callback.
  bool Running() const;

  // Waits until the current search has made its final callback, at most `timeout`; true when it
  // has (or there is none). Lets a caller poll something else, such as a Ctrl-C flag, between
  // waits.
  bool WaitForEnd(std::chrono::milliseconds timeout);

 private:
  // One search and its session; the session's host context points here, so it lives until the
  // search's final callback and is freed, with its session finished, after that.
  struct Search {
    LiveSearch* owner = nullptr;
    SearchId id = 0;
    SearchSession* session = nullptr;
    bool ended = false;  // the final callback has come (guarded by state_)
  };

  static void OnSearchEvent(void* context, int32_t code, const char* xml);
  // Finishes the sessions of searches that have ended and frees their records.
  void Reap();

  const SearchFunctions& functions_;
  Sink& sink_;
  const uint32_t maxHits_;
  const uint32_t batchSize_;

  // Held around every sink call and every change of current_, so a superseded search's batch
  // can never reach the sink after Start has returned.
  std::mutex delivery_;
  SearchId current_ = 0;  // guarded by delivery_ and state_ (written with both held)
  SearchId lastId_ = 0;   // only Start's thread

  mutable std::mutex state_;
  std::condition_variable ended_;
  std::list<std::unique_ptr<Search>> searches_;  // guarded by state_; changed by the owner only
  Search* currentSearch_ = nullptr;              // guarded by state_
};

}  // namespace typs::live_search

#endif  // COMMON_LIVE_SEARCH_LIVE_SEARCH_H
