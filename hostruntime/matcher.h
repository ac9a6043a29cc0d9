// Relevance of a catalog text for a query, in tiers: each tier has a band of its own, so that
// no match of a lower tier outranks one of a higher tier.
#ifndef HOSTRUNTIME_MATCHER_H
#define HOSTRUNTIME_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folded_text.h"

namespace tyrt {

// The bands, highest first, within [0, 1]. A text that does not match scores 0.
inline constexpr double kExactScore = 1.0;
inline constexpr double kPrefixLow = 0.85;        // to below 0.95
inline constexpr double kWordPrefixLow = 0.65;    // to 0.75
inline constexpr double kSubsequenceLow = 0.40;   // to 0.49
inline constexpr double kInWordLow = 0.30;        // to 0.39
inline constexpr double kLooseAccentsLow = 0.20;  // to below 0.30
inline constexpr double kTypoLow = 0.05;          // to below 0.10
// A keyword's score is the score its text would have as a title, times this.
inline constexpr double kKeywordWeight = 0.5;

// A text as the matcher reads it: characters folded, with their word classes.
// Plain ASCII catalog texts are read in place, folded on the fly.
struct AsciiText {
  const unsigned char* bytes;
  size_t size;
};
// Other texts are folded ahead, each character with its word class in the top two bits.
struct WideText {
  const char32_t* chars;
  size_t size;
};
inline constexpr char32_t kCharBits = 0x3FFFFFFF;

// A folded text's characters in the form WideText reads, each with its word class in the top
// two bits, appended to `out` (a container of char32_t) without a string of their own; returns
// how many.
template <typename Chars>
size_t AppendPackedClasses(const FoldedText& folded, Chars& out) {
  for (size_t i = 0; i < folded.text.size(); ++i) {
    out.push_back(folded.text[i] | char32_t{folded.classes[i]} << 30);
  }
  return folded.text.size();
}

// A folded text in the form WideText reads.
inline std::u32string PackClasses(const FoldedText& folded) {
  std::u32string packed;
  AppendPackedClasses(folded, packed);
  return packed;
}

// One form of the query (folded, or folded without accents), prepared once for all candidates.
struct QueryForm {
  std::u32string text;
  std::vector<uint8_t> classes;
  std::vector<Word> words;
  std::u32string compact;  // `text` without blanks
  uint64_t mask = 0;       // the letter mask of its word characters
  uint32_t letters = 0;    // how many word characters it has
  bool tooManyWords = false;

  explicit QueryForm(const FoldedText& folded);
};

// How a text matched: its score, and how much of the text the query covers, for ties.
struct MatchResult {
  double score = 0.0;
  double coverage = 0.0;
};

// Scores candidates for one query form. Keeps scratch space, so one per thread; no allocation
// per candidate once it has seen the longest one.
class Scorer {
 public:
  explicit Scorer(const QueryForm& query) : q_(query) {}

  // Makes room for candidates of up to `textChars` characters, so that scoring them allocates
  // nothing (a search prepares its scorers before its first entry is asked for).
  void Reserve(size_t textChars);

  // The best of the exact, prefix, word-prefix, subsequence and in-word tiers, in [0.30, 1],
  // or 0. With `wholeWords`, query words match only whole words and the last two tiers are off.
  // With `positions`, stores there the matched characters' indices, ascending.
  template <typename Text>
  MatchResult Tiers(const Text& text, bool wholeWords, std::vector<uint32_t>* positions);

  // The typo tier: every query word matches a word of its own as in the word-prefix tier, but
  // one word of at least four letters with one letter transposed, missing, extra or wrong.
  // In [kTypoLow, 0.10), or 0.
  template <typename Text>
  MatchResult Typo(const Text& text, bool wholeWords, std::vector<uint32_t>* positions);

 private:
  enum class Relation { kPrefix, kAbbreviation, kTypo };
  template <typename Text>
  bool WordMatches(const Text& text, size_t q, const Word& word, Relation relation,
                   bool wholeWords) const;
  // Gives every query word a candidate word of its own (`assigned_`); `typoWord` may match
  // with one typo. Sets `inOrder` when the leftmost assignment in order succeeded.
  template <typename Text>
  bool AssignWords(const Text& text, bool wholeWords, Relation relation, size_t typoWord,
                   bool& inOrder);
  template <typename Text>
  bool Augment(const Text& text, size_t q, bool wholeWords, Relation relation, size_t typoWord);
  template <typename Text>
  size_t ShortestSpan(const Text& text, bool atWordStart, size_t& bestStart) const;
  template <typename Text>
  void WordPositions(const Text& text, Relation relation, size_t typoWord,
                     std::vector<uint32_t>* positions) const;

  const QueryForm& q_;
  std::vector<Word> words_;      // the candidate's words
  std::vector<uint32_t> owner_;  // matching of candidate words to query words
  std::vector<uint32_t> assigned_;
  std::vector<uint8_t> visited_;
};

// Maps a score of the tiers on accent-free forms into the loose-accents band.
inline double LooseAccentsScore(double tierScore) {
  return kLooseAccentsLow + (tierScore - kInWordLow) * (0.099 / (kExactScore - kInWordLow));
}

// The UTF-16 indices into `title` of the characters that `text` matches when it ranks `title`,
// ascending and distinct; empty when it does not match.
std::vector<uint32_t> MatchPositions(std::u16string_view text, std::u16string_view title,
                                     bool wholeWords);

}  // namespace tyrt

#endif  // HOSTRUNTIME_MATCHER_H
