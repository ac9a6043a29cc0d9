// Renders a hit list as hit-list XML in one pass into one buffer of the exact size.
#ifndef SEARCHCLIENT_HIT_LIST_WRITER_H
#define SEARCHCLIENT_HIT_LIST_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace krsearch {

class HitList;

// The markup of a hit and of its attributes: <hit score="S"><attribute name="N" value="V"/>
// ...</hit>, an attribute without a value as <attribute name="N"/>.
inline constexpr std::string_view kHitOpen = "<hit score=\"";
inline constexpr std::string_view kHitOpenEnd = "\">";
inline constexpr std::string_view kHitClose = "</hit>\n";
inline constexpr std::string_view kAttributeOpen = "<attribute name=\"";
inline constexpr std::string_view kAttributeValue = "\" value=\"";
inline constexpr std::string_view kAttributeClose = "\"/>";

// The fixed markup of one hit (its score text aside) and of one attribute (its name and value
// aside).
inline constexpr size_t kHitMarkupBytes = kHitOpen.size() + kHitOpenEnd.size() + kHitClose.size();
inline constexpr size_t kAttributeMarkupBytes = kAttributeOpen.size() + kAttributeClose.size();

// Units past the end of a text that WriteEscapedUtf8Padded may read, and bytes past the end of
// its output that it may overwrite.
inline constexpr size_t kTextPadding = 8;

// The most bytes one code unit of a text is written as: "&quot;". A unit outside ASCII takes at
// most 3 bytes, a surrogate pair 4 for its two units.
inline constexpr size_t kMaxEscapedBytesPerUnit = 6;

// The room that WriteEscapedUtf8Padded needs for a text of `length` units.
constexpr size_t EscapedUtf8Room(size_t length) {
  return kMaxEscapedBytesPerUnit * length + kTextPadding;
}

// Writes the UTF-8 XML form of `text` (`length` code units) as attribute-value characters at
// `out` and yields the end. `text` may be read up to kTextPadding units past its end; `out`
// must have room for EscapedUtf8Room(length) bytes, of which the kTextPadding past the escaped
// text may be overwritten. Markup characters become references, tab, line feed and carriage return
// character references (so that they survive attribute-value normalisation), and what XML
// cannot carry at all (other C0 controls, lone surrogates, U+FFFE, U+FFFF) U+FFFD. Short texts
// and the tails of long ones go 8 units at a time too.
char* WriteEscapedUtf8Padded(char* out, const char16_t* text, size_t length);

// The longest text WriteScore writes: "-2.2250738585072014e-308" has 24 characters.
inline constexpr size_t kScoreTextRoom = 24;

// Writes the shortest text that reads back as exactly `score`: "NaN", "INF", "-INF" for the
// non-finite values, "-0" for negative zero. `out` must have room for kScoreTextRoom bytes.
char* WriteScore(char* out, double score);

// Copies `size` bytes 16 at a time and yields the end: reads up to 31 bytes past `from + size`
// and writes up to 31 past `out + size`, which the caller has room for. Up to 32 bytes, the
// usual size of a value or a name's markup, take no loop at all.
template <typename Byte>
inline Byte* CopyWithSlack(Byte* out, const void* from, size_t size) {
  const char* in = static_cast<const char*>(from);
#if defined(__SSE2__)
  auto* to = reinterpret_cast<char*>(out);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
  for (size_t at = 32; at < size; at += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
  }
#else
  std::memcpy(out, in, size);
#endif
  return out + size;
}

// The hit-list XML of `list` in a NUL-terminated buffer of large_blocks::Allocate, or null when
// out of memory.
// The buffer has a few bytes of slack past the NUL.
char* RenderHitList(const HitList& list);

}  // namespace krsearch

#endif  // SEARCHCLIENT_HIT_LIST_WRITER_H
