// Reading a text 16 bytes at a time up to its end: a 16-byte block that stays within one page
// can be read whole as long as its first byte belongs to the text, even when the text ends
// before the block does, since memory is readable page by page. The bytes past the text are
// masked off by the caller.
#ifndef COMMON_PAGE_READS_PAGE_READS_H
#define COMMON_PAGE_READS_PAGE_READS_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace typs::page_reads {

// The smallest page of the machines we build for.
inline constexpr uintptr_t kPageBytes = 4096;

// True when the 16 bytes from `at` lie in the page of `at`.
inline bool BlockStaysInPage(const void* at) {
  return (reinterpret_cast<uintptr_t>(at) & (kPageBytes - 1)) <= kPageBytes - 16;
}

#if defined(__SSE2__)
// The 16 bytes from `at`, where BlockStaysInPage(at) and the byte at `at` belongs to the text.
// Bytes past the text's end are read too, which AddressSanitizer would take for an overflow and
// ThreadSanitizer for a use of the memory beside the text: this one load is not instrumented, so
// that the sanitizer builds run the very code that ships.
[[gnu::no_sanitize_address]] __attribute__((no_sanitize("thread"))) inline __m128i LoadBlockInPage(
    const void* at) {
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}
#endif

}  // namespace typs::page_reads

#endif  // COMMON_PAGE_READS_PAGE_READS_H
