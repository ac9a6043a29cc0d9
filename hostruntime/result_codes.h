// The nonzero results of the host run-time's functions.
#ifndef HOSTRUNTIME_RESULT_CODES_H
#define HOSTRUNTIME_RESULT_CODES_H

#include <cstdint>

namespace tyrt {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kInvalidArgument = -1;  // a null search, record or out-pointer
inline constexpr int32_t kUnknownKind = -2;      // a query kind other than 0, 1 or 2
inline constexpr int32_t kNoQuery = -3;          // GetNext before a query was accepted
inline constexpr int32_t kOutOfMemory = -4;
inline constexpr int32_t kInternalError = -5;   // any other failure
inline constexpr int32_t kCatalogRefused = -6;  // the catalog file was not loaded
inline constexpr int32_t kHistoryFileError = -7;  // the history file could not be read or written
inline constexpr int32_t kNoSuchEntry = -8;       // a choice of either kind named no entry

}  // namespace tyrt

#endif  // HOSTRUNTIME_RESULT_CODES_H
