// The catalog reader's hash of short strings, and the tables of names keyed by it.
#ifndef HOSTRUNTIME_CATALOG_HASH_H
#define HOSTRUNTIME_CATALOG_HASH_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalog.h"

namespace tyrt {

// The two halves of a 128-bit product, folded: a strong mix of two words in one multiply.
__extension__ using Product = unsigned __int128;  // g++ and clang on x86-64

inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
  const Product product = static_cast<Product>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t LoadWord(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A hash of short strings sixteen bytes a multiply: titles and places are hashed on every line,
// and a byte-wise hash would be a large share of the loading time.
inline uint64_t FastHash(std::string_view s) {
  constexpr uint64_t kA = 0xA0761D6478BD642Fu;
  constexpr uint64_t kB = 0xE7037ED1A0B428DBu;
  constexpr uint64_t kC = 0x8EBC6AF09C88C6E3u;
  const char* p = s.data();
  const size_t size = s.size();
  uint64_t h = 0x9E3779B97F4A7C15u ^ size;
  if (size > 16) {
    size_t n = size;
    for (; n > 16; p += 16, n -= 16) h = FoldedProduct(LoadWord(p) ^ kA ^ h, LoadWord(p + 8) ^ kB);
    // The last sixteen bytes, some of them hashed already.
    const char* last = s.data() + size - 16;
    h = FoldedProduct(LoadWord(last) ^ kA ^ h, LoadWord(last + 8) ^ kB);
  } else if (size >= 8) {
    h = FoldedProduct(LoadWord(p) ^ kA ^ h, LoadWord(p + size - 8) ^ kB);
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

// A title's hash for finding namesakes: entries of two kinds are never namesakes.
inline uint64_t TitleHash(EntryKind kind, std::string_view title) {
  return FastHash(title) ^ (static_cast<uint64_t>(kind) * 0x9E3779B97F4A7C15u);
}

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_HASH_H
