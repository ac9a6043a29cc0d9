// Text prepared for case-insensitive matching: the form both catalog texts and queries take.
#ifndef HOSTRUNTIME_FOLDED_TEXT_H
#define HOSTRUNTIME_FOLDED_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyrt {

// A word: a maximal run of letters and digits, as an offset and a length in code points.
struct Word {
  uint32_t start = 0;
  uint32_t length = 0;
};

// A text after NFKC normalisation and Unicode case folding, with leading and trailing white
// space removed and every inner run of white space turned into one blank; with its words.
struct FoldedText {
  std::u32string text;
  std::vector<Word> words;
  // Per character of `text`, the UTF-16 index of the source character it comes from.
  std::vector<uint32_t> source;
};

// Folds UTF-16 text (lone surrogates become U+FFFD).
FoldedText FoldText(std::u16string_view text);

// True when `c` is a letter or a digit, that is, part of a word.
bool IsWordChar(char32_t c);

}  // namespace tyrt

#endif  // HOSTRUNTIME_FOLDED_TEXT_H
