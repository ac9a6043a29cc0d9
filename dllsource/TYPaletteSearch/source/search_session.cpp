#include "search_session.h"

#include <thread>

#include "host_functions.h"

namespace typs {

void LockHostSearch(SearchSession* session, std::unique_lock<std::mutex>& hold) {
  session->hostWaiters.fetch_add(1, std::memory_order_relaxed);
  hold.lock();
  session->hostWaiters.fetch_sub(1, std::memory_order_relaxed);
}

void HostFetch::LetWaitersIn() {
  hold_.unlock();
  // Until each waiter has the lock: relocking at once would most often take it back first.
  while (session_->hostWaiters.load(std::memory_order_relaxed) != 0) std::this_thread::yield();
  Resume();
}

int32_t HostSetQuery(SearchSession* session, const char16_t* text, int32_t kind, int32_t optionA,
                     int32_t optionB, int32_t filterCategory) {
  std::unique_lock<std::mutex> hold(session->hostLock, std::defer_lock);
  LockHostSearch(session, hold);
  return PaletteSearchSetQuery(session->hostSearch, text, kind, optionA, optionB, filterCategory);
}

void RetainSession(SearchSession* session) {
  session->holders.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSession(SearchSession* session) {
  // acq_rel: whoever frees the record sees every use the other holders made of it.
  if (session->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The last holder: nobody else can be calling the host search any more.
  PaletteSearchClose(session->hostSearch);  // its result changes nothing: the session ends
  delete session;
}

void CloseSession(SearchSession* session) {
  // A worker still running on a closed session has nobody left to report to: make it stop at
  // its next poll. With no worker left the flag dies with the record.
  SetAbortRequested(session, true);
  ReleaseSession(session);
}

}  // namespace typs
