#include "last_error.h"

#include <string>

namespace krsearch {
namespace {

// Per thread, so that searches on different threads never see each other's reasons.
thread_local std::string last_error;

}  // namespace

void SetLastError(std::string_view reason) noexcept {
  try {
    last_error.assign(reason);
  } catch (...) {
    last_error.clear();  // keeps its capacity, so the cut text below fits whenever any did
    last_error.append(reason.substr(0, last_error.capacity()));
  }
}

const char* LastError() noexcept { return last_error.c_str(); }

}  // namespace krsearch
