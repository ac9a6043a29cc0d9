#include "catalog.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "parallel_for.h"
#include "matcher.h"
#include "utf8/utf8.h"

namespace tyrt {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether the build checks memory accesses (AddressSanitizer, ThreadSanitizer), which a read
// past the end of a text, harmless as it is on a readable page, would fail.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCheckedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kCheckedMemory = true;
#else
constexpr bool kCheckedMemory = false;
#endif
#else
constexpr bool kCheckedMemory = false;
#endif
constexpr size_t kMaxQuotedBytes = 40;
constexpr size_t kMaxFields = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// `s` in double quotes for a message, cut at a character boundary when long.
std::string Quote(std::string_view s) {
  const bool cut = s.size() > kMaxQuotedBytes;
  if (cut) s = s.substr(0, typs::utf8::PrefixLength(s, kMaxQuotedBytes));
  std::string quoted;
  quoted.reserve(s.size() + 5);
  quoted.append(1, '"').append(s).append(cut ? "...\"" : "\"");
  return quoted;
}

// UTF-8 as UTF-16, into `text`.
void ToUtf16(std::string_view utf8, std::u16string& text) {
  text.clear();
  text.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      text.push_back(byte);
      ++i;
      continue;
    }
    const typs::utf8::Decoded decoded = typs::utf8::Decode(utf8, i);
    const char32_t c = decoded.ok() ? decoded.code_point : U'\uFFFD';
    i += decoded.ok() ? decoded.length : 1;
    if (c > 0xFFFF) {
      text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(c));
    }
  }
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string text;
  ToUtf16(utf8, text);
  return text;
}

// Plain ASCII texts are matched in place: printable characters only, no run of blanks (which
// folding would merge), so that folding is lowering letters and nothing else.
bool IsPlain(std::string_view text) {
  char previous = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || (c == ' ' && previous == ' ')) return false;
    previous = c;
  }
  return true;
}

// True when every byte is printable ASCII (blank to tilde): the line needs no further check.
// Eight bytes at a time; a false alarm only sends the line to the exact check.
bool IsPrintableAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    const uint64_t below = (x - 0x20 * kOnes) & ~x & kHighs;  // a byte below 0x20
    const uint64_t above = (x + kOnes) | x;                   // a byte of 0x7F or more
    if ((below | (above & kHighs)) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

bool AsciiEqualsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether a segment between slashes, or before the first or after the last, is empty or blank.
bool HasEmptySegment(std::string_view location) {
  bool filled = false;  // the current segment has a character other than a blank
  for (const char c : location) {
    if (c == '/') {
      if (!filled) return true;
      filled = false;
    } else if (!IsBlank(c)) {
      filled = true;
    }
  }
  return !filled;
}

// The two halves of a 128-bit product, folded: a strong mix of two words in one multiply.
__extension__ using Product = unsigned __int128;  // g++ and clang on x86-64

inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  const Product product = static_cast<Product>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t Word(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A hash of short strings sixteen bytes a multiply: at a million titles the standard library's
// byte-wise hash took a fifth of the loading time, and one multiply per eight bytes a tenth.
uint64_t FastHash(std::string_view s) {
  constexpr uint64_t kA = 0xA0761D6478BD642Fu;
  constexpr uint64_t kB = 0xE7037ED1A0B428DBu;
  constexpr uint64_t kC = 0x8EBC6AF09C88C6E3u;
  const char* p = s.data();
  const size_t size = s.size();
  uint64_t h = 0x9E3779B97F4A7C15u ^ size;
  if (size > 16) {
    size_t n = size;
    for (; n > 16; p += 16, n -= 16) h = FoldedProduct(Word(p) ^ kA ^ h, Word(p + 8) ^ kB);
    // The last sixteen bytes, some of them hashed already.
    const char* last = s.data() + size - 16;
    h = FoldedProduct(Word(last) ^ kA ^ h, Word(last + 8) ^ kB);
  } else if (size >= 8) {
    h = FoldedProduct(Word(p) ^ kA ^ h, Word(p + size - 8) ^ kB);
  } else {
    // Every byte is in `v`, so two texts of one size differ in it.
    uint64_t v = 0;
    if (size >= 4) {
      uint32_t first, last;
      std::memcpy(&first, p, 4);
      std::memcpy(&last, p + size - 4, 4);
      v = uint64_t{first} << 32 | last;
    } else if (size > 0) {
      v = uint64_t{static_cast<unsigned char>(p[0])} << 16 |
          uint64_t{static_cast<unsigned char>(p[size / 2])} << 8 |
          static_cast<unsigned char>(p[size - 1]);
    }
    h = FoldedProduct(v ^ kA ^ h, kB);
  }
  return FoldedProduct(h ^ kC, size ^ kA);
}

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return FastHash(s); }
};
using NameIds = std::unordered_map<std::string, uint32_t, TransparentHash, std::equal_to<>>;

}  // namespace

namespace {

// A title's place in the tables that find namesakes: its hash, and its entry.
struct HashedTitle {
  uint32_t hash;   // the low half of the hash; the bucket stands for the top bits
  uint32_t entry;  // in the catalog
};

// A spelling of a place met in a part: where its text is kept, and the place.
struct SpelledPlace {
  uint64_t hash = 0;
  size_t offset = 0;  // in the part's text of spellings
  size_t size = 0;
  uint32_t place = kNoIndex;  // kNoIndex: an empty slot
};

uint64_t TitleHash(EntryKind kind, std::string_view title) {
  return FastHash(title) ^ (static_cast<uint64_t>(kind) * 0x9E3779B97F4A7C15u);
}

// Titles are spread over this many buckets by hash while they are read, so that namesakes are
// found bucket by bucket, each in a table small enough for the cache: at a million entries a
// single table would miss the cache on nearly every title.
constexpr size_t kTitleBuckets = 256;

// A part's entries by their titles' hashes: the buckets' lists in one mapping of their own, each
// with a run of room. 256 lists growing on the heap would grow their thread's heap a page at a
// time, and glibc makes each such step an mprotect, which stops the page faults of every other
// thread (1,100 of them at a million entries). A list that outgrows its room goes on in a vector.
class TitleBuckets {
 public:
  TitleBuckets() = default;
  TitleBuckets(const TitleBuckets&) = delete;
  TitleBuckets& operator=(const TitleBuckets&) = delete;
  ~TitleBuckets() { UnmapPages(block_, blockBytes_); }

  // Room for `perBucket` entries in each list; once, before any Add.
  void Reserve(size_t perBucket) {
    room_ = std::max<size_t>(perBucket, 16);
    // Runs of whole pages, where a run is worth it, so that a list's pages can be given back
    // as soon as it is read.
    constexpr size_t kPageEntries = 4096 / sizeof(uint32_t);
    if (room_ >= 2 * kPageEntries) room_ = (room_ + kPageEntries - 1) / kPageEntries * kPageEntries;
    blockBytes_ = kTitleBuckets * room_ * sizeof(uint32_t);
    block_ = static_cast<uint32_t*>(MapPages(blockBytes_));
  }

  void Add(size_t bucket, uint32_t entry) {
    uint32_t& size = sizes_[bucket];
    if (size < room_) {
      block_[bucket * room_ + size] = entry;
    } else {
      overflow_[bucket].push_back(entry);
    }
    ++size;
  }

  size_t Size(size_t bucket) const { return sizes_[bucket]; }

  // The bucket's entries in the order they were added.
  uint32_t At(size_t bucket, size_t i) const {
    return i < room_ ? block_[bucket * room_ + i] : overflow_[bucket][i - room_];
  }

  // The bucket's list is read: what it has beyond its room goes back at once.
  void Release(size_t bucket) { std::vector<uint32_t>().swap(overflow_[bucket]); }
  // The lists of `count` buckets from `first` on are read: their pages go back, in one call
  // (each call makes every thread of the process flush its address cache).
  void ReleaseRooms(size_t first, size_t count) {
    if (block_ != nullptr) ReleasePages(block_ + first * room_, count * room_ * sizeof(uint32_t));
  }

 private:
  uint32_t* block_ = nullptr;
  size_t blockBytes_ = 0;
  size_t room_ = 0;
  uint32_t sizes_[kTitleBuckets] = {};
  std::vector<uint32_t> overflow_[kTitleBuckets];
};

}  // namespace

// One part of a catalog text: the entries of a run of its lines, with everything numbered within
// the part. Parts are read at once by several threads and joined in order.
struct CatalogBuilder::Part {
  CatalogPart data;      // `place` of its entries indexes `places` until the join
  TitleBuckets buckets;  // its entries, by their titles' hashes
  std::vector<std::string> locations;
  std::vector<std::string> categories;
  std::vector<Place> places;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  // Where the count of lines that are not entries (comments, blank lines, hide lines) changes:
  // from the entry `first` on, `before` such lines precede each entry. Entries' lines follow.
  struct LineGap {
    uint32_t first;
    uint32_t before;
  };
  std::vector<LineGap> lineGaps;
  size_t lines = 0;
  std::optional<CatalogError> error;  // the refused line, numbered within the part
};

class CatalogBuilder::PartParser {
 public:
  PartParser(Part& part, bool first, size_t expectedBytes)
      : part_(part), first_(first), partBytes_(expectedBytes) {
    // Lines of real catalogs take 40 bytes or more; reserving for shorter ones costs address
    // space only, as untouched pages are never resident.
    const size_t expectedEntries = expectedBytes / 24 + 16;
    part_.data.entries.reserve(expectedEntries);
    // Extras and keywords too, so that they are not copied as they grow: what is not used is
    // never touched, and a large reservation is a mapping of its own.
    part_.data.extras.reserve(expectedEntries);
    part_.data.keywords.reserve(expectedEntries);
    part_.buckets.Reserve(expectedEntries / kTitleBuckets);
  }

  // The part's share of the text has changed: what is reserved from now on keeps to it.
  void ExpectBytes(size_t bytes) { partBytes_ = bytes; }

  std::string AddLine(std::string_view line) {
    const size_t number = ++part_.lines;
    readBytes_ += line.size() + 1;
    if (number % 4096 == 0 && partBytes_ > readBytes_) {
      part_.data.arena.ExpectGrowth(static_cast<double>(partBytes_) /
                                    static_cast<double>(readBytes_));
    }
    if (first_ && number == 1 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > kMaxCatalogLineBytes) {
      return "line longer than " + std::to_string(kMaxCatalogLineBytes) + " bytes";
    }
    if (AddPlainEntry(line)) return {};
    linePrintable_ = IsPrintableAscii(line);
    if (!linePrintable_) {
      bool beyondAscii = false;
      size_t control = std::string_view::npos;
      for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        beyondAscii |= c >= 0x80;
        if (((c < 0x20 && c != '\t') || c == 0x7F) && control == std::string_view::npos) {
          control = i;
        }
      }
      if (beyondAscii) {
        if (std::optional<typs::utf8::Error> bad = typs::utf8::FindError(line)) {
          return "invalid UTF-8 at byte " + std::to_string(bad->offset + 1);
        }
      }
      if (control != std::string_view::npos) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(line[control]));
        return std::string("control character ") + code + " at byte " + std::to_string(control + 1);
      }
    }
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') return {};
    if (std::string reason = SplitFields(content); !reason.empty()) return reason;
    return AddRecord();
  }

 private:
  // Splits the line at unescaped '|' and resolves the escapes "\|" and "\\"; fields are
  // trimmed. Returns the reason when the line holds another escape.
  std::string SplitFields(std::string_view line) {
    fields_.clear();
    fieldCount_ = 0;
    // One pass over the line finds the separators; lines with escapes take the long way.
    // Sixteen bytes at a time: the separators are found from a bit mask of each block.
    fieldsInLine_ = true;
    size_t start = 0;
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (size_t base = 0; base < line.size(); base += 16) {
      __m128i block;
      if (line.size() - base >= 16) {
        block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + base));
      } else {
        // The last bytes, copied: the line's end may be the end of readable memory.
        alignas(16) char tail[16] = {};
        std::memcpy(tail, line.data() + base, line.size() - base);
        block = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)) != 0) {
        fieldsInLine_ = false;
        break;
      }
      for (auto bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bar)));
           bars != 0; bars &= bars - 1) {
        const size_t i = base + static_cast<size_t>(__builtin_ctz(bars));
        AddField(Trim(line.substr(start, i - start)));
        start = i + 1;
      }
    }
    if (fieldsInLine_) {
      AddField(Trim(line.substr(start)));
      return {};
    }
    fields_.clear();
    fieldCount_ = 0;
    for (std::string& s : unescaped_) s.clear();
    size_t field = 0;
    const auto current = [&]() -> std::string& {
      if (unescaped_.size() <= field) unescaped_.resize(field + 1);
      return unescaped_[field];
    };
    current();
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '|') {
        ++field;
        current();
      } else if (c == '\\') {
        if (i + 1 == line.size()) return "backslash at the end of the line";
        const char next = line[i + 1];
        if (next != '|' && next != '\\') {
          size_t length = 1;
          while (i + 1 + length < line.size() &&
                 (static_cast<unsigned char>(line[i + 1 + length]) & 0xC0) == 0x80) {
            ++length;
          }
          return "unknown escape " + Quote(line.substr(i, 1 + length)) +
                 " (only \\| and \\\\ are escapes)";
        }
        current().push_back(next);
        ++i;
      } else {
        current().push_back(c);
      }
    }
    for (size_t f = 0; f <= field; ++f) AddField(Trim(unescaped_[f]));
    return {};
  }

  void AddField(std::string_view field) {
    ++fieldCount_;
    if (fields_.size() <= kMaxFields) fields_.push_back(field);
  }

  std::string_view Field(size_t i) const {
    return i < fields_.size() ? fields_[i] : std::string_view();
  }

  // The line of nearly every catalog, taken in one pass: printable characters (valid UTF-8)
  // without escapes, an entry of four or five fields that every rule accepts. Returns false,
  // having changed nothing, for any other line, which the general path then reads or refuses.
  bool AddPlainEntry(std::string_view line) {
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
      } else if (!kCheckedMemory && (reinterpret_cast<uintptr_t>(bytes) & 4095) <= 4096 - 16) {
        // The last bytes, and some after them on the same page, which is readable; their bits
        // are masked off.
        block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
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
    for (size_t block = (offset(title) + 1) / 16; block * 16 < titleEnd && !titleBlankRun_;
         ++block) {
      for (unsigned bits = blankPairs_[block]; bits != 0; bits &= bits - 1) {
        const size_t at = block * 16 + static_cast<size_t>(__builtin_ctz(bits));
        if (at > offset(title) && at < titleEnd) {
          titleBlankRun_ = true;
          break;
        }
      }
    }
    fieldsInLine_ = true;
    // Beyond ASCII, the title is looked at again: the blanks alone do not tell whether it is plain.
    linePrintable_ = beyondAscii == 0;
    titleRunKnown_ = beyondAscii == 0;
    AddEntry(entryKind, title, location, category,
             barCount == kMaxBars ? field(kMaxBars) : std::string_view());
    return true;
  }

  // Whether `field` is `name` (lower-case letters, seven or eight of them) in any case.
  static bool IsKindName(std::string_view field, std::string_view name) {
    if (field.size() != name.size()) return false;
    uint64_t have = 0, want = 0;
    std::memcpy(&have, field.data(), field.size());
    std::memcpy(&want, name.data(), name.size());
    // Setting 0x20 lowers a letter; only a letter's two cases give a lower-case letter so.
    return (have | 0x2020202020202020u >> (8 * (8 - name.size()))) == want;
  }

  std::string AddRecord() {
    const std::string_view kind = Field(0);
    if (AsciiEqualsLower(kind, "hide")) {
      if (Field(1).empty()) return "missing category";
      if (fieldCount_ > 2) return "too many fields (hide takes one category)";
      part_.hiddenNames.emplace(Field(1));
      return {};
    }
    EntryKind entryKind;
    if (AsciiEqualsLower(kind, "control")) {
      entryKind = EntryKind::kControl;
    } else if (AsciiEqualsLower(kind, "function")) {
      entryKind = EntryKind::kFunction;
    } else if (kind.empty()) {
      return "missing kind (expected control, function or hide)";
    } else {
      return "unknown kind " + Quote(kind) + " (expected control, function or hide)";
    }
    const std::string_view title = Field(1);
    const std::string_view location = Field(2);
    const std::string_view category = Field(3);
    if (title.empty()) return "missing title";
    if (location.empty()) return "missing location";
    if (category.empty()) return "missing category";
    if (fieldCount_ > kMaxFields) return "too many fields (at most 5)";
    if (HasEmptySegment(location)) return "empty segment in location " + Quote(location);
    AddEntry(entryKind, title, location, category, Field(4));
    return {};
  }

  void AddEntry(EntryKind entryKind, std::string_view title, std::string_view location,
                std::string_view category, std::string_view keywords) {
    CatalogEntry entry;
    entry.kind = entryKind;
    entry.titleSize = static_cast<uint16_t>(title.size());
    part_.data.longestText = std::max(part_.data.longestText, static_cast<uint32_t>(title.size()));
    entry.place = PlaceOf(location, category);

    // Namesakes are found once every line is read (Finish).
    entry.title = part_.data.arena.Store(title);
    const uint64_t hash = TitleHash(entryKind, title);
    part_.buckets.Add(hash >> 56, static_cast<uint32_t>(part_.data.entries.size()));
    if (titleRunKnown_) {
      // Read in one pass already, and whether blanks follow each other in the title known.
      uint64_t mask = 0;
      for (const char c : title) mask |= kPlainMaskBits[static_cast<unsigned char>(c)];
      entry.plain = !titleBlankRun_;
      entry.mask = mask;
      titleRunKnown_ = false;
    } else if (linePrintable_) {
      // Printable ASCII already: plain unless blanks follow each other; one pass for both.
      uint64_t mask = 0;
      bool blankRun = false;
      unsigned char previous = 0;
      for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        mask |= kPlainMaskBits[byte];
        blankRun |= byte == ' ' && previous == ' ';
        previous = byte;
      }
      entry.plain = !blankRun;
      entry.mask = mask;
    } else {
      entry.plain = IsPlain(title);
      if (entry.plain) entry.mask = PlainLetterMask(title);
    }
    if (!entry.plain) {
      const uint32_t forms = AddForms(title);
      entry.mask = part_.data.forms[forms].foldedMask;
      entry.extra = NewExtra(forms);
    }
    AddKeywords(entry, keywords);
    // Until the namesakes are found, the entry keeps the low half of its title's hash there.
    entry.namesakes = static_cast<uint32_t>(hash);
    const auto index = static_cast<uint32_t>(part_.data.entries.size());
    const auto others = static_cast<uint32_t>(part_.lines - 1 - index);
    if (others != (part_.lineGaps.empty() ? 0 : part_.lineGaps.back().before)) {
      part_.lineGaps.push_back({index, others});
    }
    if ((part_.data.entries.size() + 1) * sizeof(CatalogEntry) > entryPagesPrepared_) {
      PrepareEntryPages();
    }
    part_.data.entries.push_back(entry);
  }

  // The entries take huge pages, one ahead of them at a time, where the part's lines read so far
  // promise to fill it: a huge page costs one fault where its small pages cost 512, but one left
  // mostly empty costs memory (until Finish gives back what is unused).
  void PrepareEntryPages() {
    auto& entries = part_.data.entries;
    const size_t reserved = entries.capacity() * sizeof(CatalogEntry);
    if (entries.data() != entryPagesOf_) {  // a new array: the pages written so far are small
      entryPagesOf_ = entries.data();
      entryPagesPrepared_ = (entries.size() * sizeof(CatalogEntry) + kHugePageBytes - 1) /
                            kHugePageBytes * kHugePageBytes;
      if ((entries.size() + 1) * sizeof(CatalogEntry) <= entryPagesPrepared_) return;
    }
    const size_t from = entryPagesPrepared_;
    entryPagesPrepared_ += kHugePageBytes;
    // The entries so far, the one being added among them, in proportion to the part's bytes.
    const double expected = static_cast<double>(entries.size() + 1) *
                            static_cast<double>(partBytes_) / static_cast<double>(readBytes_);
    if (expected * sizeof(CatalogEntry) >= static_cast<double>(from + kHugePageBytes)) {
      UseHugePages(entries.data(), reserved, from, from + kHugePageBytes);
    }
  }

  uint32_t NewExtra(uint32_t titleForms) {
    part_.data.extras.push_back({titleForms, 0, 0});
    return static_cast<uint32_t>(part_.data.extras.size() - 1);
  }

  void AddKeywords(CatalogEntry& entry, std::string_view text) {
    CatalogPart& c = part_.data;
    while (!text.empty()) {
      const size_t comma = text.find(',');
      const std::string_view keyword = Trim(text.substr(0, comma));
      if (!keyword.empty()) {
        if (entry.extra == kNoIndex) entry.extra = NewExtra(kNoIndex);
        EntryExtra& extra = c.extras[entry.extra];
        if (extra.keywordCount == 0) extra.firstKeyword = static_cast<uint32_t>(c.keywords.size());
        ++extra.keywordCount;
        Keyword k;
        k.size = static_cast<uint32_t>(keyword.size());
        c.longestText = std::max(c.longestText, k.size);
        if (IsPlain(keyword)) {
          k.bytes = c.arena.Store(keyword);
        } else {
          k.forms = AddForms(keyword);
        }
        c.keywords.push_back(k);
      }
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  }

  uint32_t AddForms(std::string_view text) {
    FoldedForms forms;
    // Into the parser's own scratch texts, whose space serves the next text again.
    ToUtf16(text, utf16_);
    FoldText(utf16_, &memo_, folded_);
    StripAccents(folded_, &memo_, loose_);
    const FoldedText& folded = folded_;
    const FoldedText& loose = loose_;
    std::vector<char32_t, ArrayAllocator<char32_t>>& chars = part_.data.formChars;
    // Room for as many characters as the part's lines so far promise, once they are enough of
    // it (a 64th) to promise anything, when they do not fit: doubling the array copied it again
    // and again, and at 100,000 titles beyond ASCII those copies took a fifth of the loading
    // time and a third more memory. What is not used of the room is never touched; a part whose
    // lines break the promise still grows, twice as large.
    const size_t needed = chars.size() + folded.text.size() + loose.text.size();
    if (needed > chars.capacity() && partBytes_ > readBytes_ && readBytes_ >= partBytes_ / 64) {
      const double promised = static_cast<double>(needed) * static_cast<double>(partBytes_) /
                              static_cast<double>(readBytes_) * 1.25;
      // No more than two characters a byte of what is left (a form each), but for the rare
      // compatibility characters that unfold into several.
      const double most =
          static_cast<double>(needed) + 2.0 * static_cast<double>(partBytes_ - readBytes_);
      try {
        chars.reserve(std::max(2 * needed, static_cast<size_t>(std::min(promised, most))));
      } catch (const std::bad_alloc&) {
        // Room asked ahead only: where the system refuses that much at once, the characters
        // still grow as they come.
      }
    }
    const auto append = [&](const FoldedText& f) {
      return static_cast<uint32_t>(AppendPackedClasses(f, chars));
    };
    forms.folded = static_cast<uint32_t>(chars.size());
    forms.foldedSize = append(folded);
    forms.loose = static_cast<uint32_t>(chars.size());
    if (loose.text != folded.text) forms.looseSize = append(loose);
    forms.foldedMask = folded.mask;
    forms.looseMask = loose.mask;
    part_.data.longestText =
        std::max({part_.data.longestText, forms.foldedSize, forms.looseSize});
    part_.data.forms.push_back(forms);
    return static_cast<uint32_t>(part_.data.forms.size() - 1);
  }

  // The place of a location and a category. Lines of one place usually spell it alike, so the
  // text of both fields together is looked up first, in one step.
  uint32_t PlaceOf(std::string_view location, std::string_view category) {
    std::string_view spelled = location;
    // Only fields that are views into the line itself are spelled by the bytes between them.
    const bool contiguous = fieldsInLine_;
    SpelledPlace* slot = nullptr;
    uint64_t hash = 0;
    if (contiguous) {
      spelled = std::string_view(
          location.data(),
          static_cast<size_t>(category.data() + category.size() - location.data()));
      hash = FastHash(spelled);
      slot = FindSpelled(spelled, hash);
      if (slot->place != kNoIndex) return slot->place;
    }
    const uint32_t locationId = Intern(locationIds_, part_.locations, location);
    const uint32_t categoryId = Intern(categoryIds_, part_.categories, category);
    const uint64_t key = uint64_t{locationId} << 32 | categoryId;
    auto [it, added] = placeIds_.emplace(key, static_cast<uint32_t>(part_.places.size()));
    if (added) part_.places.push_back({locationId, categoryId});
    if (contiguous) {
      *slot = {hash, spelledBytes_.size(), spelled.size(), it->second};
      spelledBytes_.append(spelled);
      if (2 * ++spelledCount_ > spelledPlaces_.size()) GrowSpelled();
    }
    return it->second;
  }

  // The slot of `spelled` in spelledPlaces_: its own, or the empty one where it belongs.
  SpelledPlace* FindSpelled(std::string_view spelled, uint64_t hash) {
    const size_t mask = spelledPlaces_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      SpelledPlace& slot = spelledPlaces_[i];
      if (slot.place == kNoIndex) return &slot;
      if (slot.hash == hash && slot.size == spelled.size() &&
          std::memcmp(spelledBytes_.data() + slot.offset, spelled.data(), spelled.size()) == 0) {
        return &slot;
      }
    }
  }

  void GrowSpelled() {
    std::vector<SpelledPlace> old(spelledPlaces_.size() * 2);
    old.swap(spelledPlaces_);
    const size_t mask = spelledPlaces_.size() - 1;
    for (const SpelledPlace& slot : old) {
      if (slot.place == kNoIndex) continue;
      size_t i = slot.hash & mask;
      while (spelledPlaces_[i].place != kNoIndex) i = (i + 1) & mask;
      spelledPlaces_[i] = slot;
    }
  }

  static uint32_t Intern(NameIds& ids, std::vector<std::string>& names, std::string_view name) {
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    const auto id = static_cast<uint32_t>(names.size());
    names.emplace_back(name);
    ids.emplace(std::string(name), id);
    return id;
  }

  Part& part_;
  const bool first_;
  FoldingMemo memo_;
  std::u16string utf16_;
  FoldedText folded_;
  FoldedText loose_;
  size_t partBytes_;                            // the part's share of the text; 0 when unknown
  size_t readBytes_ = 0;                        // the part's lines so far, with their line breaks
  const CatalogEntry* entryPagesOf_ = nullptr;  // the array entryPagesPrepared_ is about
  size_t entryPagesPrepared_ = 0;               // bytes of it whose pages are decided
  std::vector<std::string_view> fields_;
  size_t fieldCount_ = 0;
  // Per 16-byte block of a line read in one pass: its slashes, and its blanks that follow a blank.
  uint16_t slashes_[kMaxCatalogLineBytes / 16 + 1];
  uint16_t blankPairs_[kMaxCatalogLineBytes / 16 + 1];
  bool titleRunKnown_ = false;  // titleBlankRun_ tells of the title being added
  bool titleBlankRun_ = false;
  bool fieldsInLine_ = true;    // no escapes: the fields are views into the line
  bool linePrintable_ = false;  // every byte of the line is printable ASCII
  std::vector<std::string> unescaped_;
  NameIds locationIds_;
  NameIds categoryIds_;
  // The places of the spellings met so far, by the text from a location's start to its
  // category's end: an open table looked up on every line, so flat, its texts in one string.
  std::vector<SpelledPlace> spelledPlaces_ = std::vector<SpelledPlace>(64);
  std::string spelledBytes_;
  size_t spelledCount_ = 0;
  std::unordered_map<uint64_t, uint32_t> placeIds_;
};

CatalogBuilder::CatalogBuilder(size_t parts, size_t expectedBytes)
    : partBytes_(std::max<size_t>(parts, 1), expectedBytes / std::max<size_t>(parts, 1)) {
  parts_.resize(std::max<size_t>(parts, 1));
  for (Slot& slot : parts_) slot.part = std::make_unique<Part>();
}

void CatalogBuilder::ExpectPartBytes(size_t part, size_t bytes) {
  partBytes_[part] = bytes;
  if (parts_[part].parser != nullptr) parts_[part].parser->ExpectBytes(bytes);
}

bool CatalogBuilder::Refused(size_t part) const { return parts_[part].part->error.has_value(); }

void CatalogBuilder::ArrangeParts(const std::vector<size_t>& order) {
  std::vector<Slot> arranged;
  std::vector<size_t> bytes;
  arranged.reserve(order.size());
  for (const size_t part : order) {
    arranged.push_back(std::move(parts_[part]));
    bytes.push_back(partBytes_[part]);
  }
  parts_ = std::move(arranged);
  partBytes_ = std::move(bytes);
}

CatalogBuilder::~CatalogBuilder() = default;

std::string CatalogBuilder::AddLine(size_t part, std::string_view line) {
  Slot& slot = parts_[part];
  if (slot.part->error) return slot.part->error->reason;
  // Made by the part's own thread: its reserved tables are then touched by several threads at
  // once, not by the one that starts them.
  if (slot.parser == nullptr) {
    slot.parser = std::make_unique<PartParser>(*slot.part, part == 0, partBytes_[part]);
  }
  std::string reason = slot.parser->AddLine(line);
  if (!reason.empty()) slot.part->error = CatalogError{slot.part->lines, reason};
  return reason;
}

std::variant<std::unique_ptr<Catalog>, CatalogError> CatalogBuilder::Finish() {
  auto catalog = std::make_unique<Catalog>();
  Catalog& c = *catalog;
  // The parts up to the first that was refused; lines numbered across parts.
  size_t usedParts = 0;
  size_t entries = 0;
  std::optional<CatalogError> lineError;
  std::vector<size_t> lineBase;
  for (size_t lines = 0; usedParts < parts_.size() && !lineError; ++usedParts) {
    const Part& part = *parts_[usedParts].part;
    lineBase.push_back(lines);
    if (entries + part.data.entries.size() >= kNoIndex) {
      lineError = CatalogError{lines + part.lines, "too many entries"};
      break;
    }
    entries += part.data.entries.size();
    if (part.error) lineError = CatalogError{lines + part.error->line, part.error->reason};
    lines += part.lines;
  }
  const unsigned threads = entries < 65536 ? 1 : UsableCpus();

  // Locations, categories and places, numbered across the parts.
  NameIds locationIds;
  NameIds categoryIds;
  std::unordered_map<uint64_t, uint32_t> placeIds;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> hiddenNames;
  std::vector<std::vector<uint32_t>> placesOf(usedParts);
  const auto intern = [](NameIds& ids, std::vector<std::u16string>& texts,
                         const std::string& name) {
    auto [it, added] = ids.emplace(name, static_cast<uint32_t>(texts.size()));
    if (added) texts.push_back(ToUtf16(name));
    return it->second;
  };
  uint32_t first = 0;
  for (size_t p = 0; p < usedParts; ++p) {
    Part& part = *parts_[p].part;
    parts_[p].parser.reset();
    auto& partEntries = part.data.entries;
    // What was reserved for more entries than came is given back, so that the last huge page,
    // partly used, costs no more than the small pages it would have been.
    ReleaseUnusedPages(partEntries.data(), partEntries.size() * sizeof(CatalogEntry),
                       partEntries.capacity() * sizeof(CatalogEntry));
    for (const Place& place : part.places) {
      const uint32_t location = intern(locationIds, c.locations, part.locations[place.location]);
      const uint32_t category = intern(categoryIds, c.categories, part.categories[place.category]);
      auto [it, added] = placeIds.emplace(uint64_t{location} << 32 | category,
                                          static_cast<uint32_t>(c.places.size()));
      if (added) c.places.push_back({location, category});
      placesOf[p].push_back(it->second);
    }
    for (const std::string& name : part.hiddenNames) hiddenNames.insert(name);
    part.data.first = first;
    first += static_cast<uint32_t>(part.data.entries.size());
  }
  c.hiddenCategories.assign(c.categories.size(), 0);
  for (const auto& [name, id] : categoryIds) {
    if (hiddenNames.count(name) != 0) c.hiddenCategories[id] = 1;
  }
  ForEachInParallel(usedParts, threads, [&](size_t p) {
    for (CatalogEntry& entry : parts_[p].part->data.entries) entry.place = placesOf[p][entry.place];
  });
  for (size_t p = 0; p < usedParts; ++p) {
    c.parts.push_back(std::make_shared<CatalogPart>(std::move(parts_[p].part->data)));
  }

  // Namesakes, bucket by bucket: first each bucket's sets and repeats, then the sets' numbers
  // across buckets.
  struct Bucket {
    struct Member {
      uint32_t entry;
      uint32_t set;  // within the bucket
    };
    std::vector<Member> members;  // kept from the first step to the second, so 8 bytes each
    uint32_t sets = 0;
    uint32_t firstSet = 0;
    std::optional<CatalogError> repeat;
  };
  std::vector<Bucket> buckets(kTitleBuckets);
  const auto LineOf = [&](uint32_t index) {
    const size_t p = c.PartIndexOf(index);
    const uint32_t local = index - c.parts[p]->first;
    const std::vector<Part::LineGap>& gaps = parts_[p].part->lineGaps;
    const auto gap =
        std::upper_bound(gaps.begin(), gaps.end(), local,
                         [](uint32_t i, const Part::LineGap& g) { return i < g.first; });
    const uint32_t others = gap == gaps.begin() ? 0 : std::prev(gap)->before;
    return static_cast<uint32_t>(lineBase[p] + local + 1 + others);
  };
  // Buckets whose lists are read, per run of kReleasedTogether buckets.
  constexpr size_t kReleasedTogether = 32;
  std::atomic<size_t> read[kTitleBuckets / kReleasedTogether] = {};
  ForEachInParallel(kTitleBuckets, threads, [&](size_t b) {
    Bucket& bucket = buckets[b];
    std::vector<HashedTitle> titles;  // in catalog order
    size_t count = 0;
    for (size_t p = 0; p < usedParts; ++p) count += parts_[p].part->buckets.Size(b);
    titles.reserve(count);
    // Entries lie scattered: they are fetched ahead. Each holds its title's hash, so that titles
    // are read only for the titles that share a hash.
    struct Text {
      const char* bytes;
      uint16_t size;
      EntryKind kind;
      uint32_t place;
    };
    std::vector<Text> texts;  // as `titles`, kept for comparing namesakes
    texts.reserve(count);
    for (size_t p = 0; p < usedParts; ++p) {
      TitleBuckets& part = parts_[p].part->buckets;
      CatalogPart& entries = *c.parts[p];
      constexpr size_t kAhead = 48;
      const size_t size = part.Size(b);
      for (size_t i = 0; i < size; ++i) {
        if (i + kAhead < size) __builtin_prefetch(&entries.entries[part.At(b, i + kAhead)]);
        const uint32_t index = part.At(b, i);
        CatalogEntry& entry = entries.entries[index];
        texts.push_back({entry.title, entry.titleSize, entry.kind, entry.place});
        titles.push_back({entry.namesakes, entries.first + index});
        // No set yet, while the entry is at hand: a title of its own keeps that, and the
        // others get theirs once the sets are numbered across buckets.
        entry.namesakes = kNoIndex;
      }
      part.Release(b);
    }
    if (read[b / kReleasedTogether].fetch_add(1) + 1 == kReleasedTogether) {
      for (size_t p = 0; p < usedParts; ++p) {
        parts_[p].part->buckets.ReleaseRooms(b / kReleasedTogether * kReleasedTogether,
                                             kReleasedTogether);
      }
    }
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<uint32_t> slots(size, kNoIndex);
    const size_t mask = size - 1;
    std::vector<uint32_t> setOf(count, kNoIndex);
    // Among namesakes, one location may occur only once.
    // Titles are first matched by hash alone, then each match is checked on the titles' bytes,
    // with entries and bytes fetched ahead: half the titles of a palette-like catalog have
    // namesakes. Should two titles share a hash and differ, the bucket takes the long way.
    struct Match {
      uint32_t title;    // in `titles`
      uint32_t earlier;  // the first title of the same hash
    };
    std::vector<Match> matches;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t hash = titles[k].hash;
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == kNoIndex) {
          slots[i] = k;
          break;
        }
        if (titles[slots[i]].hash == hash) {
          matches.push_back({k, slots[i]});
          break;
        }
      }
    }
    const auto SameTitle = [&](uint32_t x, uint32_t y) {
      return texts[x].kind == texts[y].kind && texts[x].size == texts[y].size &&
             std::memcmp(texts[x].bytes, texts[y].bytes, texts[x].size) == 0;
    };
    bool collided = false;
    constexpr size_t kAhead = 8;
    for (size_t m = 0; m < matches.size() && !collided; ++m) {
      if (m + kAhead < matches.size()) {
        __builtin_prefetch(texts[matches[m + kAhead].title].bytes);
        __builtin_prefetch(texts[matches[m + kAhead].earlier].bytes);
      }
      collided = !SameTitle(matches[m].title, matches[m].earlier);
    }
    if (collided) {
      matches.clear();
      std::fill(slots.begin(), slots.end(), kNoIndex);
      for (uint32_t k = 0; k < count; ++k) {
        for (size_t i = titles[k].hash & mask;; i = (i + 1) & mask) {
          if (slots[i] == kNoIndex) {
            slots[i] = k;
            break;
          }
          if (titles[slots[i]].hash == titles[k].hash && SameTitle(k, slots[i])) {
            matches.push_back({k, slots[i]});
            break;
          }
        }
      }
    }
    // Among namesakes, one location may occur only once. A set's entries come in catalog order,
    // which is line order, so an entry repeats the first of its set seen at its location: those
    // are kept in an open table by set and location.
    struct Placed {
      uint64_t key;  // the set in the top half, the location in the bottom; kFree when free
      uint32_t entry;
    };
    constexpr uint64_t kFree = UINT64_MAX;
    unsigned placedBits = 4;
    while ((size_t{1} << placedBits) < 4 * matches.size()) ++placedBits;
    std::vector<Placed> placed(size_t{1} << placedBits, Placed{kFree, 0});
    const size_t placedMask = placed.size() - 1;
    uint32_t repeat = kNoIndex;  // the first entry, in line order, that repeats another
    uint32_t repeated = kNoIndex;
    bucket.members.reserve(2 * matches.size());
    const auto See = [&](uint32_t title, uint32_t set) {
      const uint32_t entry = titles[title].entry;
      bucket.members.push_back({entry, set});
      const uint64_t key = uint64_t{set} << 32 | c.places[texts[title].place].location;
      for (size_t i = (key * 0x9E3779B97F4A7C15u) >> (64 - placedBits);; i = (i + 1) & placedMask) {
        if (placed[i].key == kFree) {
          placed[i] = {key, entry};
          return;
        }
        if (placed[i].key == key) {
          if (entry < repeat) {
            repeat = entry;
            repeated = placed[i].entry;
          }
          return;
        }
      }
    };
    for (const Match& match : matches) {
      uint32_t& set = setOf[match.earlier];
      if (set == kNoIndex) {
        set = bucket.sets++;
        See(match.earlier, set);
      }
      See(match.title, set);
      setOf[match.title] = set;
    }
    if (repeat != kNoIndex) {
      bucket.repeat = CatalogError{LineOf(repeat),
                                   "repeats the entry of line " + std::to_string(LineOf(repeated))};
    }
  });
  uint32_t sets = 0;
  for (Bucket& bucket : buckets) {
    bucket.firstSet = sets;
    sets += bucket.sets;
  }
  c.namesakeSizes.assign(sets, 0);
  c.namesakeVisibleSizes.assign(sets, 0);
  ForEachInParallel(kTitleBuckets, threads, [&](size_t b) {
    Bucket& bucket = buckets[b];
    for (size_t m = 0; m < bucket.members.size(); ++m) {
      constexpr size_t kAhead = 8;  // members' entries are scattered over the catalog
      if (m + kAhead < bucket.members.size()) {
        __builtin_prefetch(&c.Entry(bucket.members[m + kAhead].entry));
      }
      const Bucket::Member& member = bucket.members[m];
      const uint32_t set = bucket.firstSet + member.set;
      CatalogEntry& entry = c.MutableEntry(member.entry);
      entry.namesakes = set;
      ++c.namesakeSizes[set];
      if (!c.IsHidden(entry)) ++c.namesakeVisibleSizes[set];
    }
    std::vector<Bucket::Member>().swap(bucket.members);
  });

  // An entry that repeats an earlier one is an error of its line too: the first in line order
  // is the one reported.
  for (Bucket& bucket : buckets) {
    if (bucket.repeat && (!lineError || bucket.repeat->line < lineError->line)) {
      lineError = std::move(bucket.repeat);
    }
  }
  parts_.clear();
  if (lineError) return std::move(*lineError);
  return catalog;
}

std::variant<std::unique_ptr<Catalog>, CatalogError> ParseCatalog(std::string_view text) {
  CatalogBuilder builder(1, text.size());
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (!builder.AddLine(0, line).empty()) break;
  }
  return builder.Finish();
}

}  // namespace tyrt
