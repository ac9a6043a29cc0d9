// What every export of the run-time shares: no exception leaves it, a failure is its nonzero
// result, and its message goes into the caller's buffer cut to size.
#ifndef HOSTRUNTIME_EXPORT_GUARD_H
#define HOSTRUNTIME_EXPORT_GUARD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "result_codes.h"
#include "utf8/utf8.h"

namespace tyrt {

// body()'s result, or kOutOfMemory or kInternalError for the exception it throws.
template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

// Copies `message` into `error` as a NUL-terminated string of at most `size` bytes, cut at a
// character boundary.
inline void WriteError(std::string_view message, char* error, size_t size) {
  if (error == nullptr || size == 0) return;
  const size_t length = typs::utf8::PrefixLength(message, size - 1);
  if (length > 0) std::memcpy(error, message.data(), length);
  error[length] = '\0';
}

// As Guarded, with a fixed message for an exception: without memory, no other can be made.
template <typename Body>
int32_t GuardedWithMessage(char* error, size_t size, Body body) noexcept {
  const int32_t result = Guarded(body);
  if (result == kOutOfMemory) WriteError("out of memory", error, size);
  if (result == kInternalError) WriteError("internal error", error, size);
  return result;
}

// A C string of UTF-16 as a view; null as the empty text.
inline std::u16string_view TextOf(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace tyrt

#endif  // HOSTRUNTIME_EXPORT_GUARD_H
