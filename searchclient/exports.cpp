// The client's C entry points: each catches every exception and answers with a result code.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "KRSearchClient.h"
#include "KRSearchClientExtras.h"
#include "hit_list_reader.h"
#include "hit_list_writer.h"
#include "large_blocks/large_blocks.h"
#include "krsearch_result_codes.h"
#include "last_error.h"
#include "search_hit.h"
#include "search_query.h"
#include "xml_input.h"

using krsearch::kBadXml;
using krsearch::kInternalError;
using krsearch::kInvalidArgument;
using krsearch::kOk;
using krsearch::kOutOfMemory;

namespace {

// Runs `body`, turning an exception into a result code and the calling thread's error text.
template <typename Body>
int32_t WithErrorText(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    krsearch::SetLastError("out of memory");
    return kOutOfMemory;
  } catch (...) {
    krsearch::SetLastError("internal error");
    return kInternalError;
  }
}

}  // namespace

extern "C" {

// On failure `*query` is left null, provided `query` itself isn't, so a caller never sees a stale
// pointer. On success the caller owns the query and gives it back through KRSearch_ReleaseQuery.
int32_t KRSearch_ParseQueryFromXML(const char* queryXml, SearchQuery** query) {
  if (query == nullptr) {
    krsearch::SetLastError("no place given for the query (null)");
    return kInvalidArgument;
  }
  *query = nullptr;
  if (queryXml == nullptr) {
    krsearch::SetLastError("no query XML given (null)");
    return kInvalidArgument;
  }
  return WithErrorText([&] {
    krsearch::XmlInput input;
    // Held by a unique_ptr until parsing has succeeded, so a refused document or an exception
    // frees the half-read query.
    auto parsed = std::make_unique<krsearch::Query>();
    if (!input.Load(queryXml, krsearch::kMaxQueryXmlBytes) || !parsed->Read(input)) {
      // `input` holds the reason whether Load or Read failed.
      krsearch::SetLastError(input.error());
      return kBadXml;
    }
    *query = parsed.release();
    krsearch::SetLastError("");
    return kOk;
  });
}

int32_t KRSearch_ReleaseQuery(SearchQuery* query) {
  // The interface has no virtual destructor, so the delete must go through the concrete type. A
  // null query is fine, as deleting null does nothing.
  delete static_cast<krsearch::Query*>(query);
  return kOk;
}

SearchHit* KRSearch_NewHit(void) { return krsearch::Hit::Make(); }

SearchHitList* KRSearch_NewHitList(void) {
  try {
    return new krsearch::HitList();
  } catch (...) {
    return nullptr;  // its members allocate too: null, as for the list itself
  }
}

int32_t KRSearch_ReleaseHitList(SearchHitList* list) {
  delete static_cast<krsearch::HitList*>(list);
  return kOk;
}

int32_t KRSearch_ConvertHitListToXML(SearchHitList* list, char** xml) {
  if (xml == nullptr) return kInvalidArgument;
  *xml = nullptr;
  if (list == nullptr) return kInvalidArgument;
  try {
    *xml = krsearch::RenderHitList(*static_cast<krsearch::HitList*>(list));
    // Failures here are told by the code alone; the error text is not touched. A null from
    // RenderHitList means that its buffer could not be allocated, while an exception becomes
    // kInternalError.
    return *xml == nullptr ? kOutOfMemory : kOk;
  } catch (...) {
    return kInternalError;
  }
}

int32_t KRSearch_Release(char* xml) {
  // Must match the large_blocks::Allocate in RenderHitList; a host can't pass the text to its own
  // free.
  typs::large_blocks::Free(xml);
  return kOk;
}

const char* KRSearch_LastError(void) { return krsearch::LastError(); }

int32_t KRSearch_ReadHitListXML(const char* xml, KRSearch_HitVisitor visitor, void* context) {
  if (visitor == nullptr) {
    krsearch::SetLastError("no visitor given (null)");
    return kInvalidArgument;
  }
  // The visitor runs inside this guard too, so an exception it throws ends the reading and comes
  // back as a result code, possibly after some hits were reported.
  return WithErrorText([&] {
    std::string error;
    if (!krsearch::ReadHitList(xml, visitor, context, &error)) {
      krsearch::SetLastError(error);
      // A null `xml` is left to ReadHitList to refuse, which supplies the error text; the test
      // here only picks the code.
      return xml == nullptr ? kInvalidArgument : kBadXml;
    }
    krsearch::SetLastError("");
    return kOk;
  });
}

}  // extern "C"
