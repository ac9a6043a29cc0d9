// The search client's results that the library reads.
#ifndef TYPALETTESEARCH_CLIENT_RESULTS_H
#define TYPALETTESEARCH_CLIENT_RESULTS_H

#include <cstdint>

namespace typs {

// KRSearch_ParseQueryFromXML or KRSearch_ConvertHitListToXML could not allocate: the request
// reports kSearchOutOfMemory. Every other nonzero result keeps its meaning (an unusable query,
// no XML).
inline constexpr int32_t kClientOutOfMemory = 2;

}  // namespace typs

#endif  // TYPALETTESEARCH_CLIENT_RESULTS_H
