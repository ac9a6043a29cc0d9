// The record behind a session handle.
#ifndef TYPALETTESEARCH_SEARCH_SESSION_H
#define TYPALETTESEARCH_SEARCH_SESSION_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "TYPaletteSearch.h"
#include "host_functions.h"

// A session wraps one host search. hostSearch and hostContext never change after InitSearch;
// abortRequested is shared with the session's worker without a lock. It publishes nothing else,
// so relaxed loads and stores are enough.
struct SearchSession {
  void* hostSearch = nullptr;
  void* hostContext = nullptr;
  std::atomic<uint8_t> abortRequested{0};
  // Held while the host search is called: a host search serves one thread at a time, while a
  // session may be used by a caller's thread and by its workers at once (a second search
  // started before the first has ended). Setting a query holds it for that call; a fetch holds
  // it from one delivery to the next (HostFetch), never while a callback runs.
  std::mutex hostLock;
  // Threads waiting for hostLock: a fetch that holds it lets them in between two entries, so
  // that nobody waits for more than one host call, as when the lock was taken for each.
  std::atomic<uint32_t> hostWaiters{0};
  // Who still needs the record: the caller's handle until FinishSearch, plus one for every
  // worker that has not yet reached its final callback. The last one out closes the host search
  // and frees the record, so a session closed or reused while a worker runs stays valid for it.
  std::atomic<uint32_t> holders{1};
};
// The abort is a store from any caller's thread and a load at each of the worker's polls: a
// lock-free single byte makes both one plain memory access that cannot tear and never blocks,
// so aborting costs neither side a lock. A platform where that fails is a build error, not a
// hidden mutex.
static_assert(sizeof(std::atomic<uint8_t>) == 1, "the abort flag is one byte");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the abort flag needs no lock");

namespace typs {

inline bool AbortRequested(const SearchSession* session) {
  return session->abortRequested.load(std::memory_order_relaxed) != 0;
}
inline void SetAbortRequested(SearchSession* session, bool value) {
  session->abortRequested.store(value ? 1 : 0, std::memory_order_relaxed);
}

// Takes hostLock into `hold`, counted among its waiters until it has it.
void LockHostSearch(SearchSession* session, std::unique_lock<std::mutex>& hold);

// Sets the query on the session's host search, holding hostLock for the call. Never called
// with hostLock held (a host call does not call back into the library for its own session).
int32_t HostSetQuery(SearchSession* session, const char16_t* text, int32_t kind, int32_t optionA,
                     int32_t optionB, int32_t filterCategory);

// The session's host search held for a run of PaletteSearchGetNext calls: the lock is taken
// once for the run, not once an entry (it cost more than the host's own call). Pause before
// anything that may come back to the session, a callback above all, and Resume after.
class HostFetch {
 public:
  explicit HostFetch(SearchSession* session)
      : session_(session), hold_(session->hostLock, std::defer_lock) {
    Resume();
  }
  HostFetch(const HostFetch&) = delete;
  HostFetch& operator=(const HostFetch&) = delete;

  int32_t GetNext(PaletteInfo* info, int32_t includeDuplicates, int32_t* more) {
    // One relaxed load an entry, like the abort poll; the hand-over itself is rare.
    if (session_->hostWaiters.load(std::memory_order_relaxed) != 0) LetWaitersIn();
    return PaletteSearchGetNext(session_->hostSearch, info, includeDuplicates, more);
  }
  void Pause() { hold_.unlock(); }
  void Resume() { LockHostSearch(session_, hold_); }

 private:
  void LetWaitersIn();

  SearchSession* session_;
  std::unique_lock<std::mutex> hold_;
};

// Counts one more holder of the session: a worker about to be handed the session.
void RetainSession(SearchSession* session);

// Drops one holder. The last holder closes the host search and frees the record; the session
// must not be touched afterwards by the caller of this function.
void ReleaseSession(SearchSession* session);

// The body of FinishSearch: drops the caller's handle. With no worker left on the session the
// host search is closed and the record freed at once. Otherwise an abort is requested and the
// last worker closes and frees the session right before its final callback; the call never
// waits for a worker.
void CloseSession(SearchSession* session);

}  // namespace typs

#endif  // TYPALETTESEARCH_SEARCH_SESSION_H
