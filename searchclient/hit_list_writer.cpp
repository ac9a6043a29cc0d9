/*
 * Turns a hit list's packed records into XML in one forward pass, into a buffer sized beforehand
 * from the list's own byte count. The copying checks no bounds, so xmlBytes() must agree with what
 * RenderHitList writes for each record. Scores and values are copied as the bytes stored in the
 * records; WriteScore and WriteEscapedUtf8Padded are the functions that make such text from
 * doubles and UTF-16.
 */
#include "hit_list_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "large_blocks/large_blocks.h"
#include "search_hit.h"
#include "xml_escape.h"

namespace krsearch {
namespace {

using xml_escape::WriteOneEscaped;
using xml_escape::WritePlainUnits;

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n";
constexpr std::string_view kTail = "</hits>\n";

inline char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* WriteEscapedUtf8Padded(char* out, const char16_t* text, size_t length) {
  const char16_t* end = text + length;
  while (text < end) {
#if defined(__SSE2__)
    // The load takes 8 units whatever is left, and `count` tells how many are real: with 3 left, 5
    // are read from the padding.
    const size_t count = end - text < 8 ? static_cast<size_t>(end - text) : 8;
    // The plain units before the first special one go out at once.
    if (WritePlainUnits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), count, out,
                        text)) {
      continue;
    }
#endif
    out = WriteOneEscaped(out, text, end);
  }
  return out;
}

char* WriteScore(char* out, double score) {
  std::string_view special;
  // Non-finite values are caught first because std::to_chars would spell them "nan" and "inf".
  if (std::isnan(score)) {
    special = "NaN";
  } else if (std::isinf(score)) {
    special = score > 0 ? "INF" : "-INF";
  } else {
    return std::to_chars(out, out + kScoreTextRoom, score).ptr;  // never more than kScoreTextRoom
  }
  std::memcpy(out, special.data(), special.size());
  return out + special.size();
}

namespace {

// Bytes past the text's NUL that CopyWithSlack may write.
constexpr size_t kOutputSlack = 32;

}  // namespace

char* RenderHitList(const HitList& list) {
  // CopyWithSlack reads up to 31 bytes past its source, here both the records and the names'
  // markup.
  static_assert(HitList::kReadSlack >= 31 && Hit::kValueSlack >= 31);
  const size_t size = kHead.size() + kTail.size() + list.xmlBytes();
  // A batch of hits or a whole search's text: large, made on one thread and freed soon after.
  char* const text = static_cast<char*>(typs::large_blocks::Allocate(size + 1 + kOutputSlack));
  if (text == nullptr) return nullptr;
  char* out = Append(text, kHead);
  // A record is the attribute count, a length byte and the score's text, then the attributes. The
  // lambda returns the position just past the record.
  list.ForEachRecord([&](const unsigned char* at) {
    size_t count;
    at = HitList::ReadVarint(at, &count);
    const size_t scoreLength = *at++;
    out = Append(out, kHitOpen);
    out = CopyWithSlack(out, at, scoreLength);
    at += scoreLength;
    out = Append(out, kHitOpenEnd);
    for (size_t i = 0; i < count; ++i) {
      size_t field;
      at = HitList::ReadVarint(at, &field);
      // The low bit of `field` says whether a value follows, the rest is the name's index: 7 is
      // name 3 with a value, 6 is name 3 without.
      const HitList::Name& name = list.name(field / 2);
      if ((field & 1) == 0) {
        // The stored markup ends with the opening of a value, which is left off here. For the name
        // "x", 18 of 27 bytes are copied.
        out = CopyWithSlack(out, name.markup, name.markupBytes - kAttributeValue.size());
      } else {
        size_t valueBytes;
        at = HitList::ReadVarint(at, &valueBytes);
        out = CopyWithSlack(out, name.markup, name.markupBytes);
        // Each copy may spill past its end, so the pieces must be written strictly left to right,
        // the next overwriting the spill.
        out = CopyWithSlack(out, at, valueBytes);
        at += valueBytes;
      }
      out = Append(out, kAttributeClose);
    }
    out = Append(out, kHitClose);
    return at;
  });
  out = Append(out, kTail);
  *out = 0;
  return text;
}

}  // namespace krsearch
