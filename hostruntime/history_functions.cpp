// The history's exports. No exception leaves them.
#include <cstring>
#include <new>
#include <string>

#include "export_guard.h"
#include "history.h"
#include "result_codes.h"
#include "tyrt.h"
#include "utf8/utf8.h"

using tyrt::TextOf;
using tyrt::WriteError;

extern "C" {

// The message is emptied before the checks, so a null path returns with no stale text in the
// caller's buffer.
int32_t TYRT_AttachHistory(const char* path, char* error, size_t errorSize) {
  WriteError({}, error, errorSize);
  if (path == nullptr) return tyrt::kInvalidArgument;
  return tyrt::GuardedWithMessage(error, errorSize, [&] {
    std::string message;
    const tyrt::AttachResult result = tyrt::AttachHistory(path, message);
    // The message goes out whatever the result was. Only kUnusable becomes an error code; each
    // other outcome of attaching counts as kOk.
    WriteError(message, error, errorSize);
    return result == tyrt::AttachResult::kUnusable ? tyrt::kHistoryFileError : tyrt::kOk;
  });
}

void TYRT_DetachHistory(void) { tyrt::DetachHistory(); }

int32_t TYRT_RecordChoice(int32_t kind, const char16_t* title, const char16_t* location,
                          const char16_t* query, char* error, size_t errorSize) {
  WriteError({}, error, errorSize);
  // `query` is not among the checked pointers: it goes through TextOf below, while title and
  // location are passed on as they are.
  if (title == nullptr || location == nullptr || kind < 0 || kind > 2) {
    return tyrt::kInvalidArgument;
  }
  return tyrt::GuardedWithMessage(error, errorSize, [&] {
    std::string message;
    bool unknown = false;
    if (tyrt::RecordChoice(kind, title, location, TextOf(query), message, unknown)) {
      return tyrt::kOk;
    }
    // `unknown` tells the two failures apart: an entry that was not found, or trouble with the
    // file.
    WriteError(message, error, errorSize);
    return unknown ? tyrt::kNoSuchEntry : tyrt::kHistoryFileError;
  });
}

}  // extern "C"
