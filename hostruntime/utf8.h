// Strict UTF-8 validation, so that a catalog's bad byte is reported where it is.
#ifndef HOSTRUNTIME_UTF8_H
#define HOSTRUNTIME_UTF8_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace tyrt {

// Returns the offset of the first byte that does not begin a well-formed UTF-8 sequence, or
// nothing when all of `text` is well-formed. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed.
std::optional<size_t> FindInvalidUtf8(std::string_view text);

}  // namespace tyrt

#endif  // HOSTRUNTIME_UTF8_H
