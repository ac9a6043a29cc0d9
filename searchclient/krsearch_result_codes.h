// The client's result codes, as its exports and objects return them.
#ifndef SEARCHCLIENT_KRSEARCH_RESULT_CODES_H
#define SEARCHCLIENT_KRSEARCH_RESULT_CODES_H

#include <cstdint>

#include "KRSearchClientExtras.h"

namespace krsearch {

inline constexpr int32_t kOk = KRSEARCH_OK;
inline constexpr int32_t kInvalidArgument = KRSEARCH_INVALID_ARGUMENT;
inline constexpr int32_t kOutOfMemory = KRSEARCH_OUT_OF_MEMORY;
inline constexpr int32_t kBadXml = KRSEARCH_BAD_XML;
inline constexpr int32_t kInternalError = KRSEARCH_INTERNAL_ERROR;

}  // namespace krsearch

#endif  // SEARCHCLIENT_KRSEARCH_RESULT_CODES_H
