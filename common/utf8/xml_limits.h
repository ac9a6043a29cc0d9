// The largest XML texts the search client reads, as docs/hit-list-xml.md and docs/query-xml.md
// give them: a bound on what a hostile or broken peer can make it hold. The tool reads them too,
// to say why a hit list it was given was refused.
#ifndef COMMON_UTF8_XML_LIMITS_H
#define COMMON_UTF8_XML_LIMITS_H

#include <cstddef>

namespace krsearch {

// Largest query XML accepted, in bytes without the terminating NUL.
inline constexpr size_t kMaxQueryXmlBytes = size_t{1} << 20;
// Largest hit-list XML accepted, in bytes without the terminating NUL.
inline constexpr size_t kMaxHitListXmlBytes = size_t{64} << 20;

}  // namespace krsearch

#endif  // COMMON_UTF8_XML_LIMITS_H
