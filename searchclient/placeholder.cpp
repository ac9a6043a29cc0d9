// Placeholder client: parses nothing and makes nothing, until the real client lands.
#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"

extern "C" {
// The result is nulled although the call fails, so the caller is not left with an unset pointer.
int32_t KRSearch_ParseQueryFromXML(const char*, SearchQuery** query) { *query = nullptr; return 1; }
int32_t KRSearch_ReleaseQuery(SearchQuery*) { return 0; }
SearchHit* KRSearch_NewHit(void) { return nullptr; }
SearchHitList* KRSearch_NewHitList(void) { return nullptr; }
// Succeeds because no list was ever made that would need freeing.
int32_t KRSearch_ReleaseHitList(SearchHitList*) { return 0; }
int32_t KRSearch_ConvertHitListToXML(SearchHitList*, char** xml) { *xml = nullptr; return 1; }
int32_t KRSearch_Release(char*) { return 0; }
const char* KRSearch_LastError(void) { return "not implemented"; }
// Fails without calling the visitor, so no hit is reported.
int32_t KRSearch_ReadHitListXML(const char*, KRSearch_HitVisitor, void*) { return 1; }
}
