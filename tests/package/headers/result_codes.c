/* Compiled as C and as C++: the result codes are constant expressions of the values the
 * binary interface gives them, usable as case labels, and int32_t-sized. */
#include <TYPaletteSearch.h>

#ifdef __cplusplus
#define STATIC_ASSERT static_assert
#else
#define STATIC_ASSERT _Static_assert
#endif

STATIC_ASSERT(kSearchInvalidArgument == -307489, "kSearchInvalidArgument");
STATIC_ASSERT(kSearchOutOfMemory == -307496, "kSearchOutOfMemory");
STATIC_ASSERT(kSearchStopped == -307347, "kSearchStopped");
STATIC_ASSERT(kSearchHitsAvailable == -307348, "kSearchHitsAvailable");
STATIC_ASSERT(kSearchComplete == -307349, "kSearchComplete");
STATIC_ASSERT(sizeof kSearchStopped == sizeof(int32_t), "an int32_t");

const char* CodeName(int32_t code);
const char* CodeName(int32_t code) {
  switch (code) {
    case kSearchInvalidArgument: return "invalid argument";
    case kSearchOutOfMemory: return "out of memory";
    case kSearchStopped: return "stopped";
    case kSearchHitsAvailable: return "hits available";
    case kSearchComplete: return "complete";
    default: return "other";
  }
}
