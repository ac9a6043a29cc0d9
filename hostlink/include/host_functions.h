// The host run-time's six palette-search functions and the record they fill.
//
// Inside the palette-search library these names are the binding's stubs (hidden, so that a
// host function defined by the executable never takes their place); a host run-time defines
// and exports the real functions under the same names.
#ifndef HOSTLINK_HOST_FUNCTIONS_H
#define HOSTLINK_HOST_FUNCTIONS_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>  // char16_t, a keyword of C++
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One palette entry; the host makes, fills and frees it. Strings are host-owned NUL-terminated
// UTF-16, valid until the next call on the record.
typedef struct PaletteInfo {
  double relevance;
  const char16_t* location;
  const char16_t* title;  // may be null
  const char16_t* category;
  void* reserved;  // never read
  const char16_t* isDuplicateName;
} PaletteInfo;

// The `mode` of PaletteSearchNew: the library asks for this one only, a search over the
// palettes' controls and functions, and a run-time may refuse any other with null.
enum { kPaletteSearchMode = 2 };

void* PaletteSearchNew(void* hostContext, int32_t mode);
int32_t PaletteSearchSetQuery(void* hostSearch, const char16_t* text, int32_t kind, int32_t optionA,
                              int32_t optionB, int32_t filterCategory);
int32_t PaletteSearchGetNext(void* hostSearch, PaletteInfo* info, int32_t includeDuplicates,
                             int32_t* more);
int32_t PaletteSearchClose(void* hostSearch);
int32_t PaletteInfoNew(PaletteInfo** info);
int32_t PaletteInfoDelete(PaletteInfo* info);

#ifdef __cplusplus
}
#endif

#endif  // HOSTLINK_HOST_FUNCTIONS_H
