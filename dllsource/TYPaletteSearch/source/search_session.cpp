#include "search_session.h"

#include "host_functions.h"

namespace typs {

int32_t HostSetQuery(SearchSession* session, const char16_t* text, int32_t kind, int32_t optionA,
                     int32_t optionB, int32_t filterCategory) {
  std::lock_guard<std::mutex> guard(session->hostLock);
  return PaletteSearchSetQuery(session->hostSearch, text, kind, optionA, optionB, filterCategory);
}

int32_t HostGetNext(SearchSession* session, PaletteInfo* info, int32_t includeDuplicates,
                    int32_t* more) {
  std::lock_guard<std::mutex> guard(session->hostLock);
  return PaletteSearchGetNext(session->hostSearch, info, includeDuplicates, more);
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
