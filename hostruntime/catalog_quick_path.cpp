#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "catalog_internal.h"
#include "page_reads/page_reads.h"
#include "utf8/utf8.h"

namespace tyrt {

bool QuickLine::Read(std::string_view line, CatalogLine& read) {
  constexpr size_t kMaxBars = kMaxFields - 1;
  size_t bars[kMaxBars];
  size_t barCount = 0;
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i slash = _mm_set1_epi8('/');
  unsigned blanksBefore = 0;  // the last block's last byte is a blank
  unsigned beyondAscii = 0;   // bits of the bytes of 0x80 and above, of all blocks together
  for (size_t base = 0; base < line.size(); base += 16) {
    const char* const bytes = line.data() + base;
    const size_t left = line.size() - base;
    unsigned valid = 0xFFFF;  // the bits of the block's bytes that belong to the line
    __m128i block;
    if (left >= 16) {
      block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    } else if (typs::page_reads::BlockStaysInPage(bytes)) {
      // The last bytes, and some after them on the same page, which is readable; their bits
      // are masked off.
      block = typs::page_reads::LoadBlockInPage(bytes);
      valid = (1u << left) - 1;
    } else {
      // The last bytes, copied: the line's end may be the end of readable memory.
      alignas(16) char tail[16] = {};
      std::memcpy(tail, bytes, left);
      block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
      valid = (1u << left) - 1;
    }
    const auto bits = [&](__m128i found) {
      return static_cast<unsigned>(_mm_movemask_epi8(found)) & valid;
    };
    // Signed, so bytes of 0x80 and above count as below the blank too: they are taken out.
    const unsigned high = bits(block);
    beyondAscii |= high;
    if ((bits(_mm_cmplt_epi8(block, blank)) & ~high) != 0 ||
        bits(_mm_or_si128(_mm_cmpeq_epi8(block, del), _mm_cmpeq_epi8(block, backslash))) != 0) {
      return false;
    }
    const unsigned blanks = bits(_mm_cmpeq_epi8(block, blank));
    slashes_[base / 16] = static_cast<uint16_t>(bits(_mm_cmpeq_epi8(block, slash)));
    blankPairs_[base / 16] = static_cast<uint16_t>(blanks & (blanks << 1 | blanksBefore));
    blanksBefore = blanks >> 15;
    for (unsigned found = bits(_mm_cmpeq_epi8(block, bar)); found != 0; found &= found - 1) {
      if (barCount == kMaxBars) return false;
      bars[barCount++] = base + static_cast<size_t>(__builtin_ctz(found));
    }
  }
  if (barCount < 3) return false;
  // Bytes beyond ASCII must make valid UTF-8; where they do not, the general path says where.
  if (beyondAscii != 0 && typs::utf8::FindError(line)) return false;
  const auto field = [&](size_t i) {
    const size_t begin = i == 0 ? 0 : bars[i - 1] + 1;
    const size_t end = i == barCount ? line.size() : bars[i];
    return Trim(line.substr(begin, end - begin));
  };
  const std::string_view kind = field(0);
  EntryKind entryKind;
  if (IsKindName(kind, "function")) {
    entryKind = EntryKind::kFunction;
  } else if (IsKindName(kind, "control")) {
    entryKind = EntryKind::kControl;
  } else {
    return false;  // "hide", a comment, or a fault
  }
  const std::string_view title = field(1);
  const std::string_view location = field(2);
  const std::string_view category = field(3);
  if (title.empty() || location.empty() || category.empty()) return false;
  const auto offset = [&](std::string_view f) {
    return static_cast<size_t>(f.data() - line.data());
  };
  // An empty or blank segment: a slash first, or a slash followed by blanks and then a slash
  // or the end (the location is trimmed, so its first segment is not blank).
  const size_t locationEnd = offset(location) + location.size();
  if (location.front() == '/') return false;
  for (size_t block = offset(location) / 16; block * 16 < locationEnd; ++block) {
    for (unsigned bits = slashes_[block]; bits != 0; bits &= bits - 1) {
      size_t next = block * 16 + static_cast<size_t>(__builtin_ctz(bits)) + 1;
      if (next <= offset(location)) continue;
      if (next > locationEnd) break;
      while (next < locationEnd && line[next] == ' ') ++next;
      if (next == locationEnd || line[next] == '/') return false;
    }
  }
  // Two blanks in a row inside the title make it other than plain (folding merges them).
  titleBlankRun_ = false;
  const size_t titleEnd = offset(title) + title.size();
  for (size_t block = (offset(title) + 1) / 16; block * 16 < titleEnd && !titleBlankRun_; ++block) {
    for (unsigned bits = blankPairs_[block]; bits != 0; bits &= bits - 1) {
      const size_t at = block * 16 + static_cast<size_t>(__builtin_ctz(bits));
      if (at > offset(title) && at < titleEnd) {
        titleBlankRun_ = true;
        break;
      }
    }
  }
  beyondAscii_ = beyondAscii != 0;
  read = {CatalogLine::kEntry,
          entryKind,
          title,
          location,
          category,
          barCount == kMaxBars ? field(kMaxBars) : std::string_view()};
  return true;
}

bool QuickLine::IsKindName(std::string_view field, std::string_view name) {
  if (field.size() != name.size()) return false;
  uint64_t have = 0, want = 0;
  std::memcpy(&have, field.data(), field.size());
  std::memcpy(&want, name.data(), name.size());
  // Setting 0x20 lowers a letter; only a letter's two cases give a lower-case letter so.
  return (have | 0x2020202020202020u >> (8 * (8 - name.size()))) == want;
}

}  // namespace tyrt
