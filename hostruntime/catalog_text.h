// Small rules on the text of catalog lines, shared by the line grammar and the part tables.
#ifndef HOSTRUNTIME_CATALOG_TEXT_H
#define HOSTRUNTIME_CATALOG_TEXT_H

#include <string>
#include <string_view>

namespace tyrt {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `s` without the blanks (spaces and tabs) at its ends.
inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// `s` in double quotes for a message, cut at a character boundary when long.
std::string Quote(std::string_view s);

// Plain ASCII texts are matched in place: printable characters only, no run of blanks (which
// folding would merge), so that folding is lowering letters and nothing else.
bool IsPlain(std::string_view text);

// True when every byte is printable ASCII (blank to tilde): the line needs no further check.
// Eight bytes at a time; a false alarm only sends the line to the exact check.
bool IsPrintableAscii(std::string_view text);

// Whether `s` is `lower` in any case of its ASCII letters.
bool AsciiEqualsLower(std::string_view s, std::string_view lower);

// Whether a segment between slashes, or before the first or after the last, is empty or blank.
bool HasEmptySegment(std::string_view location);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_TEXT_H
