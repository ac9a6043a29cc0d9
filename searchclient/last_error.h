// The calling thread's reason for its last failed parse.
#ifndef SEARCHCLIENT_LAST_ERROR_H
#define SEARCHCLIENT_LAST_ERROR_H

#include <string_view>

namespace krsearch {

// Replaces the calling thread's error text; never throws (an unstorable text is cut short).
void SetLastError(std::string_view reason) noexcept;

// The calling thread's error text, "" when none.
const char* LastError() noexcept;

}  // namespace krsearch

#endif  // SEARCHCLIENT_LAST_ERROR_H
