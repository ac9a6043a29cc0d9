// The search-client library: query XML in, hit-list XML out.
//
// In C++ the objects are interfaces whose only members are these pure virtual functions, in
// this order (their table of operations), with no virtual destructor: an object is destroyed
// only through the client's release functions. A `first` of true starts at the first element,
// false moves to the next; a null result ends. Wide strings are NUL-terminated UTF-16 owned by
// the client. In C the objects are opaque: a C host can parse a query, release it, and release
// the XML that the palette-search library's searches return, but not call the objects' functions.
#ifndef SEARCHCLIENT_KRSEARCHCLIENT_H
#define SEARCHCLIENT_KRSEARCHCLIENT_H

#include <stdint.h>

#if defined(KRSEARCH_BUILDING_CLIENT)
#define KRSEARCH_API __attribute__((visibility("default")))
#else
#define KRSEARCH_API
#endif

#ifdef __cplusplus

class SearchDomain {
 public:
  virtual const char16_t* Name() = 0;
  virtual const char16_t* Attribute(const char16_t* name) = 0;
};

class SearchTerm {
 public:
  virtual const char16_t* Text() = 0;
};

class SearchTermList {
 public:
  virtual SearchTerm* NextTerm(bool first) = 0;
};

class SearchQuery {
 public:
  virtual bool OptionA() = 0;
  virtual bool OptionB() = 0;
  virtual SearchDomain* NextDomain(bool first) = 0;
  virtual const char16_t* NextKind(bool first) = 0;
  virtual SearchTermList* Terms() = 0;
};

class SearchHit {
 public:
  virtual int32_t SetScore(double score) = 0;
  virtual int32_t SetAttribute(const char16_t* name, const char16_t* value) = 0;
};

class SearchHitList {
 public:
  virtual bool IsEmpty() = 0;
  virtual int32_t Clear() = 0;
  virtual int32_t Add(SearchHit* hit) = 0;
};

#else

typedef struct SearchDomain SearchDomain;
typedef struct SearchTerm SearchTerm;
typedef struct SearchTermList SearchTermList;
typedef struct SearchQuery SearchQuery;
typedef struct SearchHit SearchHit;
typedef struct SearchHitList SearchHitList;

#endif  // __cplusplus

#ifdef __cplusplus
extern "C" {
#endif
KRSEARCH_API int32_t KRSearch_ParseQueryFromXML(const char* queryXml, SearchQuery** query);
KRSEARCH_API int32_t KRSearch_ReleaseQuery(SearchQuery* query);
KRSEARCH_API SearchHit* KRSearch_NewHit(void);
KRSEARCH_API SearchHitList* KRSearch_NewHitList(void);
KRSEARCH_API int32_t KRSearch_ReleaseHitList(SearchHitList* list);
KRSEARCH_API int32_t KRSearch_ConvertHitListToXML(SearchHitList* list, char** xml);
KRSEARCH_API int32_t KRSearch_Release(char* xml);
#ifdef __cplusplus
}
#endif

#endif  // SEARCHCLIENT_KRSEARCHCLIENT_H
