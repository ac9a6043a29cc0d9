// Relevance of a catalog text for a query: exact before prefix before word prefix before
// subsequence, each tier in a band of its own so that no lower tier outranks a higher one.
#ifndef HOSTRUNTIME_MATCHER_H
#define HOSTRUNTIME_MATCHER_H

#include <string>
#include <string_view>
#include <vector>

#include "folded_text.h"

namespace tyrt {

// The bands, lowest to highest, within [0, 1]. A text that does not match scores 0.
inline constexpr double kSubsequenceLow = 0.40;
inline constexpr double kWordPrefixLow = 0.65;
inline constexpr double kPrefixLow = 0.85;
inline constexpr double kExactScore = 1.0;
// A keyword's score is the score its text would have as a title, times this.
inline constexpr double kKeywordWeight = 0.5;

// A query, folded once for all candidates.
class Query {
 public:
  explicit Query(std::u16string_view text);

  // True when the query has nothing but white space: it matches every entry with relevance 0.
  bool empty() const { return folded_.text.empty(); }

  // The query's score for `candidate` in [0, 1], 0 when it does not match. With `wholeWords`,
  // query words match only whole words of the candidate and the subsequence tier is off.
  // With `positions`, also stores there the indices into `candidate.text` of the characters
  // that the scoring match covers, ascending (blanks left out).
  double Score(const FoldedText& candidate, bool wholeWords,
               std::vector<uint32_t>* positions = nullptr) const;

 private:
  double PrefixScore(const FoldedText& candidate, bool wholeWords,
                     std::vector<uint32_t>* positions) const;
  double WordPrefixScore(const FoldedText& candidate, bool wholeWords,
                         std::vector<uint32_t>* positions) const;
  double SubsequenceScore(const FoldedText& candidate, std::vector<uint32_t>* positions) const;

  FoldedText folded_;
  std::u32string compact_;  // the folded text without blanks
};

// The UTF-16 indices into `title` of the characters that `text` matches when it ranks `title`,
// ascending and distinct; empty when it does not match.
std::vector<uint32_t> MatchPositions(std::u16string_view text, std::u16string_view title,
                                     bool wholeWords);

}  // namespace tyrt

#endif  // HOSTRUNTIME_MATCHER_H
