// The calling thread's reason for its last failed parse.
#ifndef SEARCHCLIENT_LAST_ERROR_H
#define SEARCHCLIENT_LAST_ERROR_H

#include <string_view>

namespace krsearch {

// Replaces the calling thread's error text; never throws and never ends the process. A text
// longer than 511 bytes is cut at a character boundary; when no room can be made for the
// thread's first text, LastError reports that instead.
void SetLastError(std::string_view reason) noexcept;

// The calling thread's error text, "" when none.
const char* LastError() noexcept;

}  // namespace krsearch

#endif  // SEARCHCLIENT_LAST_ERROR_H
