// Reads hit-list XML back, hit by hit.
#ifndef SEARCHCLIENT_HIT_LIST_READER_H
#define SEARCHCLIENT_HIT_LIST_READER_H

#include <string>
#include <string_view>

#include "KRSearchClientExtras.h"

namespace krsearch {

// Reads the whole of `xml` first and then reports every hit to `visitor`, so that a refused
// document reports none. False (visitor not called) with the reason in `*error`.
bool ReadHitList(const char* xml, KRSearch_HitVisitor visitor, void* context, std::string* error);

// Parses a score as the hit-list writer spells it; false for anything else or out of range.
bool ParseScore(std::string_view text, double* score);

}  // namespace krsearch

#endif  // SEARCHCLIENT_HIT_LIST_READER_H
