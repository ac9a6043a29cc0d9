// The history's exports. No exception leaves them.
#include <cstring>
#include <new>
#include <string>

#include "history.h"
#include "result_codes.h"
#include "tyrt.h"
#include "utf8/utf8.h"

namespace {

void WriteMessage(const std::string& message, char* error, size_t size) {
  if (error == nullptr || size == 0) return;
  const size_t length = typs::utf8::PrefixLength(message, size - 1);
  if (length > 0) std::memcpy(error, message.data(), length);
  error[length] = '\0';
}

std::u16string_view TextOf(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

extern "C" {

int32_t TYRT_AttachHistory(const char* path, char* error, size_t errorSize) {
  WriteMessage({}, error, errorSize);
  if (path == nullptr) return tyrt::kInvalidArgument;
  try {
    std::string message;
    const tyrt::AttachResult result = tyrt::AttachHistory(path, message);
    WriteMessage(message, error, errorSize);
    return result == tyrt::AttachResult::kUnusable ? tyrt::kHistoryFileError : tyrt::kOk;
  } catch (const std::bad_alloc&) {
    WriteMessage("out of memory", error, errorSize);
    return tyrt::kOutOfMemory;
  } catch (...) {
    WriteMessage("internal error", error, errorSize);
    return tyrt::kInternalError;
  }
}

void TYRT_DetachHistory(void) { tyrt::DetachHistory(); }

int32_t TYRT_RecordChoice(int32_t kind, const char16_t* title, const char16_t* location,
                          const char16_t* query, char* error, size_t errorSize) {
  WriteMessage({}, error, errorSize);
  if (title == nullptr || location == nullptr || kind < 0 || kind > 2) {
    return tyrt::kInvalidArgument;
  }
  try {
    std::string message;
    bool unknown = false;
    if (tyrt::RecordChoice(kind, title, location, TextOf(query), message, unknown)) {
      return tyrt::kOk;
    }
    WriteMessage(message, error, errorSize);
    return unknown ? tyrt::kNoSuchEntry : tyrt::kHistoryFileError;
  } catch (const std::bad_alloc&) {
    WriteMessage("out of memory", error, errorSize);
    return tyrt::kOutOfMemory;
  } catch (...) {
    WriteMessage("internal error", error, errorSize);
    return tyrt::kInternalError;
  }
}

}  // extern "C"
