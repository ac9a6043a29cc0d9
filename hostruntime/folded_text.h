// Text prepared for case-insensitive matching: the form both catalog texts and queries take.
#ifndef HOSTRUNTIME_FOLDED_TEXT_H
#define HOSTRUNTIME_FOLDED_TEXT_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyrt {

// What a character of a folded text is to the word breaks.
enum CharClass : uint8_t {
  kGap = 0,        // a blank or a sign: between words
  kWordChar = 1,   // a letter, digit or mark that continues a word
  kWordStart = 2,  // the first character of a word
};

// A word: a run of word characters, as an offset and a length in characters.
struct Word {
  uint32_t start = 0;
  uint32_t length = 0;
};

// A text after NFKC normalisation and full Unicode case folding ("ß" becomes "ss"), with
// leading and trailing white space removed and every inner run of white space turned into one
// blank. A word is a run of letters, digits and marks; in scripts written without spaces (Han,
// kana, Thai and the like) every character is a word of its own.
struct FoldedText {
  std::u32string text;
  std::vector<uint8_t> classes;  // per character of `text`
  std::vector<uint32_t> source;  // per character: the UTF-16 index of the character it comes from
  uint64_t mask = 0;             // the letter mask of its word characters (MaskBit)
};

// What folding and stripping made of single characters beyond ASCII, and what they are to word
// breaks, for the next texts: a catalog repeats the same few, and each asks Qt, for a normalised
// string at that. One user at a time.
struct FoldingMemo {
  struct Entry {
    char32_t c = 0;  // 0: a free entry (0 is ASCII, never kept)
    uint32_t flags = 0;
    uint32_t folded = 0;  // where its forms are in `pool`, and their sizes
    uint32_t foldedSize = 0;
    uint32_t stripped = 0;
    uint32_t strippedSize = 0;
  };
  std::vector<Entry> table;  // open addressing by character
  size_t used = 0;
  std::u32string pool;
  // Scratch space of the foldings made with this memo, kept from text to text.
  std::u32string points;
  std::u32string segment;
};

// Folds UTF-16 text (lone surrogates become U+FFFD), with the foldings `memo` holds, if any.
FoldedText FoldText(std::u16string_view text, FoldingMemo* memo = nullptr);
// The same into `out`, whose space serves again: a catalog folds thousands of texts, and
// allocating each text's arrays afresh would cost more than folding them.
void FoldText(std::u16string_view text, FoldingMemo* memo, FoldedText& out);

// `folded` without its accents: each character decomposed and its marks dropped ("öffnen"
// becomes "offnen"); the classes and sources follow.
FoldedText StripAccents(const FoldedText& folded, FoldingMemo* memo = nullptr);
// The same into `out` (not `folded` itself), whose space serves again.
void StripAccents(const FoldedText& folded, FoldingMemo* memo, FoldedText& out);

// The bit that a word character stands for in a letter mask: ASCII letters and digits have a
// bit each, every other character shares one of the remaining bits with others.
inline uint64_t MaskBit(char32_t c) {
  if (c >= U'a' && c <= U'z') return uint64_t{1} << (c - U'a');
  if (c >= U'0' && c <= U'9') return uint64_t{1} << (26 + c - U'0');
  return uint64_t{1} << (36 + (static_cast<uint32_t>(c) * 2654435761u >> 16) % 28);
}

// Each byte's bit in the letter mask of plain ASCII text: its letter's, in either case, or its
// digit's; none for other bytes. A table, as catalogs take a mask of every title.
inline constexpr std::array<uint64_t, 256> kPlainMaskBits = [] {
  std::array<uint64_t, 256> bits{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte >= '0' && byte <= '9') {
      bits[byte] = uint64_t{1} << (26 + byte - '0');
    } else if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
      bits[byte] = uint64_t{1} << ((byte | 0x20) - 'a');
    }
  }
  return bits;
}();

// The letter mask of a plain ASCII text, folded on the fly.
inline uint64_t PlainLetterMask(std::string_view text) {
  uint64_t mask = 0;
  for (char c : text) mask |= kPlainMaskBits[static_cast<unsigned char>(c)];
  return mask;
}

}  // namespace tyrt

#endif  // HOSTRUNTIME_FOLDED_TEXT_H
