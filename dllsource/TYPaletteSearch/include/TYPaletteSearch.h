/* The palette-search library's public interface: sessions, the synchronous and the
 * asynchronous search, and the two setters through which the host names its run-time module.
 * Every function is safe to call from any thread; a session serves one search at a time. */
#ifndef TYPALETTESEARCH_H
#define TYPALETTESEARCH_H

#include <stdint.h>

#if defined(TYPS_BUILDING_LIBRARY)
#define TYPS_API __attribute__((visibility("default")))
#else
#define TYPS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SearchSession SearchSession; /* opaque to callers */

/* Receives the batches and the final status of an asynchronous search. The XML belongs to the
 * library and is released as soon as the callback returns. */
typedef void (*SearchCallback)(void* hostContext, int32_t code, const char* xml);

/* The result codes. In C++ they are int32_t constants; in C, where a const object is no
 * constant expression, enumeration constants of type int (int32_t's type here), so that both
 * languages may use them as case labels. The values are the same in both. */
#ifdef __cplusplus
/* Returned by the exports. */
static const int32_t kSearchInvalidArgument = -307489; /* 0xFFFB4EDF */
static const int32_t kSearchOutOfMemory = -307496;     /* 0xFFFB4ED8 */
/* Given only to the callback. */
static const int32_t kSearchStopped = -307347;       /* 0xFFFB4F6D */
static const int32_t kSearchHitsAvailable = -307348; /* 0xFFFB4F6C */
static const int32_t kSearchComplete = -307349;      /* 0xFFFB4F6B */
#else
enum {
  /* Returned by the exports. */
  kSearchInvalidArgument = -307489, /* 0xFFFB4EDF */
  kSearchOutOfMemory = -307496,     /* 0xFFFB4ED8 */
  /* Given only to the callback. */
  kSearchStopped = -307347,       /* 0xFFFB4F6D */
  kSearchHitsAvailable = -307348, /* 0xFFFB4F6C */
  kSearchComplete = -307349       /* 0xFFFB4F6B */
};
#endif

TYPS_API SearchSession* InitSearch(void* hostContext);
TYPS_API int32_t FinishSearch(SearchSession* session);
TYPS_API int32_t AbortAsyncSearch(SearchSession* session);
TYPS_API int32_t SyncSearch(SearchSession* session, const char* queryXml, char** resultXml,
                            uint32_t maxHits);
TYPS_API int32_t AsyncSearch(SearchSession* session, const char* queryXml, SearchCallback callback,
                             uint32_t maxHits, uint32_t batchSize);
TYPS_API void SetTYRTModule(void* module);
TYPS_API void SetTYRTTLSIndex(int32_t index);
TYPS_API void SetTYRTModuleHook(void* module);
TYPS_API void SetTYRTTLSIndexHook(int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* TYPALETTESEARCH_H */
