// Renders a hit list as hit-list XML in one pass into one growing buffer.
#ifndef SEARCHCLIENT_HIT_LIST_WRITER_H
#define SEARCHCLIENT_HIT_LIST_WRITER_H

#include <cstddef>
#include <cstdint>

#include "search_hit.h"

namespace krsearch {

// Writes the UTF-8 XML form of `text` (`length` code units) as attribute-value characters at
// `out` and yields the end. `out` must have room for 6 * length + 8 bytes. Markup characters
// become references, tab, line feed and carriage return character references (so that they
// survive attribute-value normalisation), and what XML cannot carry at all (other C0 controls,
// lone surrogates, U+FFFE, U+FFFF) U+FFFD.
char* WriteEscapedUtf8(char* out, const char16_t* text, size_t length);

// Writes the shortest text that reads back as exactly `score`: "NaN", "INF", "-INF" for the
// non-finite values, "-0" for negative zero. `out` must have room for 32 bytes.
char* WriteScore(char* out, double score);

// The hit-list XML of `list` in a malloc'd NUL-terminated buffer, or null when out of memory.
char* RenderHitList(const HitList& list);

}  // namespace krsearch

#endif  // SEARCHCLIENT_HIT_LIST_WRITER_H
