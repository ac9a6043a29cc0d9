// Relevance of a catalog text for a query: one score in [0, 1] from the kind of match and how
// good it is. The kinds' ranges overlap, so that a near-perfect match of a weaker kind (an
// accent-free or one-typo word match) ranks with the strong match it resembles, just below it.
#ifndef HOSTRUNTIME_MATCHER_H
#define HOSTRUNTIME_MATCHER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "folded_text.h"

namespace tyrt {

// The query equals the text.
inline constexpr double kExactScore = 1.0;
// Every query word starts a word of the text, each a word of its own: kWordLow, plus each bonus
// that applies; at most kWordHigh (0.933). Coverage and shortness are the largest bonuses: among
// the many titles that hold the words typed, the shorter one is the likelier target, wherever the
// words stand in it; the bonuses for the words' place and wholeness stay small beside them, as a
// word people type is as often in the middle of the title they mean, and a short one equals a
// whole word by chance.
inline constexpr double kWordLow = 0.62;
inline constexpr double kWholeWordBonus = 0.08;   // times the share of whole query words
inline constexpr double kTitleStartBonus = 0.02;  // a query word is the text's whole first word
inline constexpr double kInOrderBonus = 0.003;    // the query words take words in the text's order
inline constexpr double kPrefixBonus = 0.01;      // the text starts with the query as typed
inline constexpr double kCoverageBonus = 0.16;    // times the share of the text's letters covered
// Times 1 - letters / kShortTextLetters (0 from that many letters on): coverage alone barely
// tells two long titles apart (4 letters cover 7% of 57 and 5% of 80), the length does.
inline constexpr double kShortTextBonus = 0.04;
inline constexpr double kShortTextLetters = 128.0;
inline constexpr double kWordHigh = kWordLow + kWholeWordBonus + kTitleStartBonus + kInOrderBonus +
                                    kPrefixBonus + kCoverageBonus + kShortTextBonus;
// A word match with one typo in one query word: its word score as if the word were typed right
// (without the prefix bonus), scaled into [kTypoLow, kTypoHigh), below every word match as typed
// and above every scattered match.
inline constexpr double kTypoLow = 0.50;
inline constexpr double kTypoHigh = 0.60;
// A typo that only leaves a letter out (the query word's letters are the title word's, in order)
// scores this more: the nearest of the four edits to what was typed.
inline constexpr double kTypoLeftOutBonus = 0.01;
// A typo against a word's start, not a whole word, scores this less: among the scattered matches.
inline constexpr double kTypoPrefixPenalty = 0.25;
// The typo form needs a query word of at least this many letters.
inline constexpr uint32_t kMinTypoWordLetters = 4;
// Scattered: the query's characters, blanks left out, in order anywhere in the text, scored by
// how many start words or follow the character before; in [kScatteredLow, kScatteredHigh].
inline constexpr double kScatteredLow = 0.20;
inline constexpr double kScatteredHigh = 0.49;
// Per matched character of a scattered match, before its share of kScatteredHigh - kScatteredLow:
inline constexpr double kWordStartBonus = 1.0;    // it starts a word, or continues a run that did
inline constexpr double kRunBonus = 0.77;         // it follows the character matched before it
inline constexpr double kInWordBonus = 0.7;       // any other
inline constexpr double kGapStartPenalty = 0.08;  // each gap between matched characters
inline constexpr double kGapCharPenalty = 0.04;   // each character a gap skips
// The first matched character does not start a word: a person abbreviates from a word's start,
// so letters taken from inside a word first are a weaker reading ("gstacc": "Gestisci account"
// before "Esegui debug stack di chiamate").
inline constexpr double kFirstInWordPenalty = 0.3;
// Initials: each character starts a word, in order; instead of the gaps' characters, this for
// each word between the first and the last that is skipped.
inline constexpr double kWordSkipPenalty = 0.15;
// The query words, in another order than the text's, are abbreviations of words of their own.
inline constexpr double kOutOfOrderPenalty = 0.05;
// A match that needs the accent-free forms scores this less than the same match as typed: a
// little for marks the query left out, more for marks the query has and the title lacks.
inline constexpr double kAccentPenalty = 0.02;
inline constexpr double kTypedAccentPenalty = 0.10;
// A keyword's score is the score its text would have as a title, times this.
inline constexpr double kKeywordWeight = 0.5;

// The accent-free score of a match whose accent-free forms scored `score`; `queryMarks`: the
// query has marks of its own.
inline double AccentFreeScore(double score, bool queryMarks) {
  return score > 0.0 ? score - (queryMarks ? kTypedAccentPenalty : kAccentPenalty) : 0.0;
}
// The typo score of a word score.
inline double TypoScore(double wordScore) {
  return kTypoLow + (wordScore - kWordLow) * ((kTypoHigh - kTypoLow) / (kWordHigh - kWordLow));
}
// The best score a typo match may have: the ceiling below which a search needs its typo matches.
inline constexpr double kTypoCeiling = kTypoHigh + kTypoLeftOutBonus;
// Whether a query word counts as a whole word of the title it equals: a word of three letters
// or fewer equals a short word of a title by chance as often as not ("tap" of "TAP::Parser" when
// "tape" was meant, "del", "for"); the shorter title then comes first, as for any word's start.
inline bool CountsAsWhole(uint32_t queryWordLetters) { return queryWordLetters >= 4; }
// Whether the typo form is tried for a text whose other forms scored `best`: only when no word
// match was found, so that a word as typed always outranks the same words with a typo.
inline bool TypoWanted(double best) { return best <= kScatteredHigh; }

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
  // Of a scattered match, where the query's first character starts a word first (else occurs
  // first): among equal scores, coverage and length, the match that starts earlier comes first.
  uint32_t lead = 0;
};

// Scores candidates for one query form. Keeps scratch space, so one per thread; no allocation
// per candidate once it has seen the longest one.
class Scorer {
 public:
  explicit Scorer(const QueryForm& query) : q_(query) {}

  // Makes room for candidates of up to `textChars` characters, so that scoring them allocates
  // nothing (a search prepares its scorers before its first entry is asked for). Positions
  // are not covered: asking for them may allocate.
  void Reserve(size_t textChars);

  // The best match of the query's letters as typed (on whichever form of query and text it is
  // given): exact, word, scattered, or out-of-order abbreviations; 0 when none. With
  // `wholeWords`, query words match only whole words and scattered matches are off. With
  // `positions`, stores there the matched characters' indices, ascending.
  template <typename Text>
  MatchResult Match(const Text& text, bool wholeWords, std::vector<uint32_t>* positions);

  // The typo form: every query word matches a word of its own as in a word match, but one word
  // of at least four letters with one letter transposed, missing, extra or wrong; 0 when none.
  template <typename Text>
  MatchResult Typo(const Text& text, bool wholeWords, std::vector<uint32_t>* positions);

 private:
  enum class Relation { kPrefix, kAbbreviation, kTypo };
  template <typename Text>
  bool WordMatches(const Text& text, size_t q, const Word& word, Relation relation,
                   bool wholeWords) const;
  // Gives every query word a candidate word of its own (`assigned_`); `typoWord` may match
  // with one typo. Sets `inOrder` when the leftmost assignment in order succeeded.
  // Whether some word of the text matches query word `q` with at most one typo: the look the
  // typo form makes before it splits the text's words.
  template <typename Text>
  bool HasTypoWord(const Text& text, size_t q, bool wholeWords) const;
  template <typename Text>
  bool AssignWords(const Text& text, bool wholeWords, Relation relation, size_t typoWord,
                   bool& inOrder);
  template <typename Text>
  bool Augment(const Text& text, size_t q, bool wholeWords, Relation relation, size_t typoWord);
  // The word score of the current assignment; query word `typoWord`, if any, counts as whole
  // when `typoWhole` says so.
  double WordScore(bool inOrder, bool prefix, double coverage, size_t letters, size_t typoWord,
                   bool typoWhole) const;
  // The best alignment of the query's characters in order, in [0, 1] per character on average
  // (0: none); with `positions`, its characters' indices.
  template <typename Text>
  double Scattered(const Text& text, std::vector<uint32_t>* positions);
  // The same measure for the current abbreviation assignment.
  template <typename Text>
  double AbbreviationQuality(const Text& text, std::vector<uint32_t>* positions) const;
  template <typename Text>
  void WordPositions(const Text& text, Relation relation, size_t typoWord,
                     std::vector<uint32_t>* positions) const;

  const QueryForm& q_;
  std::vector<Word> words_;      // the candidate's words
  std::vector<uint32_t> owner_;  // matching of candidate words to query words
  std::vector<uint32_t> assigned_;
  std::vector<uint8_t> visited_;
  // The scattered alignment's rows: best score with the query character at each text index, the
  // bonus that character took, and (for positions only) where the character before it is.
  std::vector<double> row_, nextRow_;
  std::vector<double> bonus_, nextBonus_;
  std::vector<uint32_t> from_;
  size_t lead_ = 0;  // the last scattered match's lead (MatchResult::lead)
};

// The UTF-16 indices into `title` of the characters that `text` matches when it ranks `title`,
// ascending and distinct; empty when it does not match.
std::vector<uint32_t> MatchPositions(std::u16string_view text, std::u16string_view title,
                                     bool wholeWords);

}  // namespace tyrt

#endif  // HOSTRUNTIME_MATCHER_H
