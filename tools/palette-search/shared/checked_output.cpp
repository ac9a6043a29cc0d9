#include "shared/checked_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/tool_error.h"

namespace palette_search {
namespace {

[[noreturn]] void ThrowWriteFailure(std::string_view what, int error) {
  // A stream whose error flag was set by an earlier call has no errno of its own to give.
  const std::string reason = error != 0 ? std::strerror(error) : "an earlier write failed";
  throw Failure("cannot write " + std::string(what) + " to standard output: " + reason +
                "; check where the output goes");
}

}  // namespace

void WriteChecked(std::FILE* out, std::string_view text, std::string_view what) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    ThrowWriteFailure(what, errno);
  }
}

void FlushChecked(std::FILE* out, std::string_view what) {
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out) != 0) ThrowWriteFailure(what, errno);
}

}  // namespace palette_search
