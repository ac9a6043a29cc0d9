// The escaping of UTF-16 text as UTF-8 attribute-value characters, one character or 8 units
// at a time: the pieces that the hit-list writer and the hit share, inline for both.
#ifndef SEARCHCLIENT_XML_ESCAPE_H
#define SEARCHCLIENT_XML_ESCAPE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "page_reads/page_reads.h"
#include "utf8/utf16.h"
#include "utf8/utf8.h"
#include "utf8/xml_char.h"

namespace krsearch::xml_escape {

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

#if defined(__SSE2__)
// The units among the 8 of `units` that are not written as themselves: not ASCII, a control
// character, or one of the four characters escaped by reference; two mask bits per unit.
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
    const char32_t codePoint = typs::utf16::Decode(text, end);
    // What XML cannot carry is written as U+FFFD; a lone surrogate already reads as one.
    out = typs::utf8::Encode(typs::xml::IsXmlChar(codePoint) ? codePoint : 0xFFFD, out);
  }
  return out;
}

#if defined(__SSE2__)
// The units among the first `count` (at most 8) of `units` that are not written as themselves,
// two mask bits per unit.
inline unsigned SpecialAmong(__m128i units, size_t count) {
  return SpecialUnits(units) & ((1u << (2 * count)) - 1);
}

// Writes the units of `units` (the next `count`, at most 8, of `in`) up to the first that is
// not written as itself, and moves `out` and `in` past them; true when all `count` were. It
// stores 8 bytes, past the units it keeps too: the caller's room covers them, and what follows
// overwrites them.
inline bool WritePlainUnits(__m128i units, size_t count, char*& out, const char16_t*& in) {
  const unsigned special = SpecialAmong(units, count);
  const size_t plain = special == 0 ? count : static_cast<size_t>(__builtin_ctz(special)) / 2;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
  out += plain;
  in += plain;
  return plain == count;
}
#endif

// Bytes of room that one step of EscapeUntilNul may write.
inline constexpr size_t kEscapeStepRoom = 16;

// Escapes `text` from `*at` on, up to its NUL, to `out`, while `out` has kEscapeStepRoom bytes
// of room before `outEnd` and fewer than `limit` units were read from `text` (a surrogate pair
// at the limit is taken whole); advances `*at` past the units read and yields the output's end.
// `*at` points at the NUL when the text ended. Reads 8 units at a time wherever that stays
// within one page; writes up to 8 bytes past what it keeps.
inline char* EscapeUntilNul(char* out, const char* outEnd, const char16_t* text,
                            const char16_t** at, size_t limit) {
  const char16_t* in = *at;
  while (outEnd - out >= static_cast<ptrdiff_t>(kEscapeStepRoom) &&
         static_cast<size_t>(in - text) < limit) {
#if defined(__SSE2__)
    if (typs::page_reads::BlockStaysInPage(in)) {
      const size_t left = limit - static_cast<size_t>(in - text);
      const size_t count = left < 8 ? left : 8;
      // A NUL counts among the special units, as a control character.
      if (WritePlainUnits(typs::page_reads::LoadBlockInPage(in), count, out, in)) continue;
    }
#endif
    if (*in == 0) break;
    // The next unit is there to read, the NUL at the latest.
    out = WriteOneEscaped(out, in, in + 2);
  }
  *at = in;
  return out;
}

}  // namespace krsearch::xml_escape

#endif  // SEARCHCLIENT_XML_ESCAPE_H
