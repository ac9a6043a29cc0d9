#include "search_session.h"

#include "host_functions.h"

namespace typs {

void RetainSession(SearchSession* session) {
  session->holders.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSession(SearchSession* session) {
  // acq_rel: whoever frees the record sees every use the other holders made of it.
  if (session->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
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
