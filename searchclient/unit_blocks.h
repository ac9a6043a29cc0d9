// Reading UTF-16 text of unknown length 8 units at a time: a 16-byte block that stays within
// one page can be read whole as long as its first unit belongs to the text, even when the
// text's NUL comes before the block's end.
#ifndef SEARCHCLIENT_UNIT_BLOCKS_H
#define SEARCHCLIENT_UNIT_BLOCKS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krsearch {

// True when the 16 bytes from `at` lie in the page of `at` (pages are at least 4 KiB).
inline bool BlockStaysInPage(const char16_t* at) {
  return (reinterpret_cast<uintptr_t>(at) & 4095) <= 4096 - 16;
}

#if defined(__SSE2__)
// The 8 units from `at`, where BlockStaysInPage(at) and `at` is within the text. Units past the
// text's NUL are read too, which AddressSanitizer would take for an overflow and
// ThreadSanitizer for a use of the block beside the text: this load is not instrumented.
[[gnu::no_sanitize_address]] __attribute__((no_sanitize("thread"))) inline __m128i LoadBlockInPage(
    const char16_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
#endif

}  // namespace krsearch

#endif  // SEARCHCLIENT_UNIT_BLOCKS_H
