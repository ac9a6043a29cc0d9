// Ordinal comparison of NUL-terminated UTF-16 strings.
#ifndef COMMON_USABLE_QUERY_WIDE_STRING_H
#define COMMON_USABLE_QUERY_WIDE_STRING_H

#include <cstdint>

namespace typs {

// Compares by unsigned 16-bit code unit, case-sensitive and without normalisation; the
// terminating NUL counts as the unit 0. Yields 0 when equal, otherwise -1 or +1 by the sign of
// `a`'s unit at the first difference. Both strings must be non-null.
inline int32_t CompareOrdinal(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const uint16_t ua = static_cast<uint16_t>(*a);
    const uint16_t ub = static_cast<uint16_t>(*b);
    if (ua != ub) return ua < ub ? -1 : +1;
    if (ua == 0) return 0;
  }
}

}  // namespace typs

#endif  // COMMON_USABLE_QUERY_WIDE_STRING_H
