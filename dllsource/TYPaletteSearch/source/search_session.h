// The record behind a session handle.
#ifndef TYPALETTESEARCH_SEARCH_SESSION_H
#define TYPALETTESEARCH_SEARCH_SESSION_H

#include <atomic>
#include <cstdint>

#include "TYPaletteSearch.h"

// A session wraps one host search. hostSearch and hostContext never change after InitSearch;
// abortRequested is shared with the session's worker without a lock. It publishes nothing else,
// so relaxed loads and stores are enough.
struct SearchSession {
  void* hostSearch = nullptr;
  void* hostContext = nullptr;
  std::atomic<uint8_t> abortRequested{0};
};
static_assert(sizeof(std::atomic<uint8_t>) == 1, "the abort flag is one byte");
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the abort flag needs no lock");

namespace typs {

inline bool AbortRequested(const SearchSession* session) {
  return session->abortRequested.load(std::memory_order_relaxed) != 0;
}
inline void SetAbortRequested(SearchSession* session, bool value) {
  session->abortRequested.store(value ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace typs

#endif  // TYPALETTESEARCH_SEARCH_SESSION_H
