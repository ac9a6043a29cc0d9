// Exports of our search client beyond the pinned seven. The palette-search library uses none of
// them; the command-line tool and the tests do.
#ifndef SEARCHCLIENT_KRSEARCHCLIENTEXTRAS_H
#define SEARCHCLIENT_KRSEARCHCLIENTEXTRAS_H

#include <stddef.h>
#include <stdint.h>

#include "KRSearchClient.h"

// Results of the client's functions and objects: 0 for success, otherwise one of these.
#define KRSEARCH_OK 0
#define KRSEARCH_INVALID_ARGUMENT 1  // a required argument was null or unusable; nothing changed
#define KRSEARCH_OUT_OF_MEMORY 2     // an allocation failed; nothing changed
#define KRSEARCH_BAD_XML 3           // the XML text was refused; KRSearch_LastError() tells why
#define KRSEARCH_INTERNAL_ERROR 4    // an unexpected failure inside the client

#ifdef __cplusplus
extern "C" {
#endif
// The reason the calling thread's last KRSearch_ParseQueryFromXML or KRSearch_ReadHitListXML
// failed, in UTF-8 with a line or byte offset; "" after a success. Valid until that thread's
// next call into the client.
KRSEARCH_API const char* KRSearch_LastError(void);

// One hit of a hit-list XML, as KRSearch_ReadHitListXML reports it. Names and values are UTF-8;
// a value is null when the hit recorded the attribute with a null value.
typedef void (*KRSearch_HitVisitor)(void* context, double score, size_t attributeCount,
                                    const char* const* names, const char* const* values);

// Reads a hit-list XML (as KRSearch_ConvertHitListToXML writes it) and calls `visitor` once per
// hit, in document order. Returns 0, or nonzero with KRSearch_LastError() telling why.
KRSEARCH_API int32_t KRSearch_ReadHitListXML(const char* xml, KRSearch_HitVisitor visitor,
                                             void* context);
#ifdef __cplusplus
}
#endif

#endif  // SEARCHCLIENT_KRSEARCHCLIENTEXTRAS_H
