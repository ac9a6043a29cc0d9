// The exports of a list of lines: TYRT_BeginLines and TYRT_AddLines. No exception leaves them.
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "catalog_store.h"
#include "line_list.h"
#include "result_codes.h"
#include "tyrt.h"

namespace tyrt {
namespace {

// The list being filled. Its snapshot is the catalog in use as long as no other was put in use;
// additions are made one at a time, so a list's parts follow the order of the calls.
struct Lists {
  std::mutex lock;
  std::shared_ptr<const Catalog> last;  // null: no list begun
  uint64_t limit = 0;
  size_t titleBytes = 0;
  bool full = false;
};

Lists& TheLists() {
  static Lists* const lists = new Lists;  // outlives the static destructors, as the store does
  return *lists;
}

}  // namespace
}  // namespace tyrt

extern "C" {

int32_t TYRT_BeginLines(uint64_t maxLines) {
  try {
    std::shared_ptr<const tyrt::Catalog> empty = tyrt::EmptyLineCatalog();
    tyrt::Lists& lists = tyrt::TheLists();
    std::lock_guard<std::mutex> guard(lists.lock);
    lists.last = empty;
    lists.limit = maxLines == 0 || maxLines > tyrt::kMaxListLines ? tyrt::kMaxListLines : maxLines;
    lists.titleBytes = 0;
    lists.full = false;
    tyrt::UseCatalog(std::move(empty));
    return tyrt::kOk;
  } catch (...) {
    return tyrt::kOutOfMemory;
  }
}

int32_t TYRT_AddLines(const char* bytes, size_t size, int32_t separator, int64_t* entries) {
  if ((bytes == nullptr && size > 0) || (separator != '\n' && separator != '\0')) return -1;
  tyrt::Lists& lists = tyrt::TheLists();
  try {
    std::lock_guard<std::mutex> guard(lists.lock);
    if (lists.last == nullptr) return -1;
    const tyrt::Catalog& last = *lists.last;
    const size_t count = last.size();
    if (!lists.full && size > 0) {
      // A small last part is read again with these lines: a list fed a line at a time (a slow
      // producer) would otherwise make a part a call, and each snapshot copies the list of parts.
      const tyrt::CatalogPart* carry =
          !last.parts.empty() && last.parts.back()->entries.size() < tyrt::kSmallPartEntries
              ? last.parts.back().get()
              : nullptr;
      tyrt::LinePart read = tyrt::ReadLines(
          std::string_view(bytes, size), static_cast<char>(separator), static_cast<uint32_t>(count),
          lists.limit - count, tyrt::kMaxListBytes - lists.titleBytes, carry);
      std::shared_ptr<const tyrt::Catalog> next =
          tyrt::WithPart(last, std::move(read.part), carry != nullptr);
      if (!tyrt::UseCatalogInsteadOf(&last, next)) {
        lists.last.reset();
        return -1;
      }
      lists.last = std::move(next);
      lists.titleBytes += read.titleBytes;
      lists.full = read.full;
    } else if (tyrt::CurrentCatalog().get() != &last) {
      lists.last.reset();
      return -1;
    }
    if (entries != nullptr) *entries = static_cast<int64_t>(lists.last->size());
    return lists.full ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return -2;
  } catch (...) {
    return -2;
  }
}

}  // extern "C"
