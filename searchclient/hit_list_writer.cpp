#include "hit_list_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search_hit.h"
#include "unit_blocks.h"
#include "utf8/utf16.h"
#include "utf8/utf8.h"
#include "utf8/xml_char.h"

namespace krsearch {
namespace {

// How an ASCII character is written in an attribute value: the bytes, padded to 8 so that one
// fixed-size copy writes any of them.
struct AsciiForm {
  uint8_t length;
  char bytes[8];
};

constexpr AsciiForm MakeForm(std::string_view text) {
  AsciiForm form{static_cast<uint8_t>(text.size()), {}};
  for (size_t i = 0; i < text.size(); ++i) form.bytes[i] = text[i];
  return form;
}

struct AsciiTable {
  AsciiForm forms[128];
};

constexpr AsciiTable MakeAsciiTable() {
  AsciiTable table{};
  for (int c = 0; c < 128; ++c) {
    table.forms[c] = AsciiForm{1, {static_cast<char>(c)}};
  }
  for (int c = 0; c < 0x20; ++c) table.forms[c] = MakeForm("\xEF\xBF\xBD");
  table.forms[int{'\t'}] = MakeForm("&#9;");
  table.forms[int{'\n'}] = MakeForm("&#10;");
  table.forms[int{'\r'}] = MakeForm("&#13;");
  table.forms[int{'&'}] = MakeForm("&amp;");
  table.forms[int{'<'}] = MakeForm("&lt;");
  table.forms[int{'>'}] = MakeForm("&gt;");
  table.forms[int{'"'}] = MakeForm("&quot;");
  return table;
}

constexpr AsciiTable kAscii = MakeAsciiTable();

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hits>\n";
constexpr std::string_view kTail = "</hits>\n";
constexpr std::string_view kHitOpen = "<hit score=\"";
constexpr std::string_view kHitOpenEnd = "\">";
constexpr std::string_view kHitClose = "</hit>\n";
constexpr std::string_view kAttributeName = "<attribute name=\"";
constexpr std::string_view kAttributeValue = "\" value=\"";
constexpr std::string_view kAttributeClose = "\"/>";
inline char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

#if defined(__SSE2__)
// The positions among the 8 code units at `text` that are not written as themselves: not ASCII,
// a control character, or one of the four characters escaped by reference; one bit per byte.
inline unsigned SpecialUnits(__m128i units) {
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  // Unsigned comparisons by way of the sign bit.
  const __m128i biased = _mm_xor_si128(units, sign);
  const __m128i above = _mm_cmpgt_epi16(biased, _mm_set1_epi16(static_cast<short>(0x807F)));
  const __m128i below = _mm_cmplt_epi16(biased, _mm_set1_epi16(static_cast<short>(0x8020)));
  __m128i special = _mm_or_si128(above, below);
  special = _mm_or_si128(special, _mm_cmpeq_epi16(units, _mm_set1_epi16('"')));
  special = _mm_or_si128(special, _mm_cmpeq_epi16(units, _mm_set1_epi16('&')));
  special = _mm_or_si128(special, _mm_cmpeq_epi16(units, _mm_set1_epi16('<')));
  special = _mm_or_si128(special, _mm_cmpeq_epi16(units, _mm_set1_epi16('>')));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

}  // namespace

namespace {

// Writes the one character at `text` (two units for a surrogate pair) and advances `text`.
inline char* WriteOneEscaped(char* out, const char16_t*& text, const char16_t* end) {
  const char16_t unit = *text++;
  if (unit < 0x80) {
    const AsciiForm& form = kAscii.forms[unit];
    if (form.length == 1) {
      *out++ = static_cast<char>(unit);
    } else {
      std::memcpy(out, form.bytes, sizeof form.bytes);
      out += form.length;
    }
  } else {
    --text;
    const char32_t code_point = typs::utf16::Decode(text, end);
    // What XML cannot carry is written as U+FFFD; a lone surrogate already reads as one.
    out = typs::utf8::Encode(typs::xml::IsXmlChar(code_point) ? code_point : 0xFFFD, out);
  }
  return out;
}

// The bytes WriteOneEscaped writes for the character at `text`, advancing `text` past it.
inline size_t OneEscapedSize(const char16_t*& text, const char16_t* end) {
  const char16_t unit = *text++;
  if (unit < 0x80) return kAscii.forms[unit].length;
  --text;
  // U+FFFD, written for what XML cannot carry, takes 3 bytes like the rest of the BMP.
  return typs::utf8::EncodedLength(typs::utf16::Decode(text, end));
}

#if defined(__SSE2__)
// The units among the first `count` (at most 8) of `units` that are not written as themselves,
// two mask bits per unit.
inline unsigned SpecialAmong(__m128i units, size_t count) {
  return SpecialUnits(units) & ((1u << (2 * count)) - 1);
}
#endif

}  // namespace

char* WriteEscapedUtf8(char* out, const char16_t* text, size_t length) {
  const char16_t* end = text + length;
  while (text < end) {
#if defined(__SSE2__)
    // Runs of 8 characters written as themselves go out 8 at a time.
    if (end - text >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
      if (SpecialUnits(units) == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
        text += 8;
        out += 8;
        continue;
      }
    }
#endif
    out = WriteOneEscaped(out, text, end);
  }
  return out;
}

char* WriteEscapedUtf8Padded(char* out, const char16_t* text, size_t length) {
  const char16_t* end = text + length;
  while (text < end) {
#if defined(__SSE2__)
    const size_t count = end - text < 8 ? static_cast<size_t>(end - text) : 8;
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const unsigned special = SpecialAmong(units, count);
    // The plain units before the first special one go out at once; the 8 bytes stored past
    // them are overwritten by what follows.
    const size_t plain = special == 0 ? count : static_cast<size_t>(__builtin_ctz(special)) / 2;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    out += plain;
    text += plain;
    if (plain == count) continue;
#endif
    out = WriteOneEscaped(out, text, end);
  }
  return out;
}

char* WriteEscapedUtf8UntilNul(char* out, const char16_t* const text, size_t limit, size_t* units) {
  const char16_t* at = text;
  const char16_t* const stop = text + limit;
  while (at < stop) {
#if defined(__SSE2__)
    if (BlockStaysInPage(at)) {
      const size_t count = stop - at < 8 ? static_cast<size_t>(stop - at) : 8;
      const __m128i block = LoadBlockInPage(at);
      // A NUL counts among the special units, as a control character.
      const unsigned special = SpecialAmong(block, count);
      const size_t plain = special == 0 ? count : static_cast<size_t>(__builtin_ctz(special)) / 2;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
      out += plain;
      at += plain;
      if (plain == count) continue;
    }
#endif
    if (*at == 0) break;
    // The next unit is there to read, the NUL at the latest.
    out = WriteOneEscaped(out, at, at + 2);
  }
  *units = static_cast<size_t>(at - text);
  return out;
}

size_t EscapedUtf8SizePadded(const char16_t* text, size_t length) {
  size_t bytes = 0;
  const char16_t* end = text + length;
  while (text < end) {
#if defined(__SSE2__)
    const size_t count = end - text < 8 ? static_cast<size_t>(end - text) : 8;
    const unsigned special =
        SpecialAmong(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), count);
    const size_t plain = special == 0 ? count : static_cast<size_t>(__builtin_ctz(special)) / 2;
    bytes += plain;
    text += plain;
    if (plain == count) continue;
#endif
    bytes += OneEscapedSize(text, end);
  }
  return bytes;
}

char* WriteScore(char* out, double score) {
  std::string_view special;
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

size_t EscapedUtf8Size(const char16_t* text, size_t length) {
  size_t bytes = 0;
  const char16_t* end = text + length;
  while (text < end) bytes += OneEscapedSize(text, end);
  return bytes;
}

namespace {

// Bytes past the text's NUL that CopyWithSlack may write.
constexpr size_t kOutputSlack = 16;

}  // namespace

char* RenderHitList(const HitList& list) {
  static_assert(kHitMarkupBytes == kHitOpen.size() + kHitOpenEnd.size() + kHitClose.size());
  static_assert(kAttributeMarkupBytes == kAttributeName.size() + kAttributeClose.size());
  static_assert(kAttributeOpenBytes == kAttributeName.size());
  static_assert(kValueMarkupBytes == kAttributeValue.size());
  static_assert(HitList::kReadSlack >= 15);
  const size_t size = kHead.size() + kTail.size() + list.xml_bytes();
  char* const text = static_cast<char*>(std::malloc(size + 1 + kOutputSlack));
  if (text == nullptr) return nullptr;
  char* out = Append(text, kHead);
  list.ForEachRecord([&](const unsigned char* at) {
    size_t count;
    at = HitList::ReadVarint(at, &count);
    const size_t score_length = *at++;
    out = Append(out, kHitOpen);
    out = CopyWithSlack(out, at, score_length);
    at += score_length;
    out = Append(out, kHitOpenEnd);
    for (size_t i = 0; i < count; ++i) {
      size_t field;
      at = HitList::ReadVarint(at, &field);
      const HitList::Name& name = list.name(field / 2);
      if ((field & 1) == 0) {
        out = CopyWithSlack(out, name.markup.data(), name.markup_bytes - kAttributeValue.size());
      } else {
        size_t value_bytes;
        at = HitList::ReadVarint(at, &value_bytes);
        out = CopyWithSlack(out, name.markup.data(), name.markup_bytes);
        out = CopyWithSlack(out, at, value_bytes);
        at += value_bytes;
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
