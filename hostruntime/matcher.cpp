#include "matcher.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace tyrt {
namespace {

// More query words than this do not take part in the word-prefix tier; the bound keeps the
// matching polynomial and small for any query.
constexpr size_t kMaxQueryWords = 64;

std::u32string_view WordText(const FoldedText& text, const Word& word) {
  return std::u32string_view(text.text).substr(word.start, word.length);
}

bool WordMatches(std::u32string_view queryWord, std::u32string_view candidateWord,
                 bool wholeWords) {
  return wholeWords ? queryWord == candidateWord : candidateWord.starts_with(queryWord);
}

}  // namespace

Query::Query(std::u16string_view text) : folded_(FoldText(text)) {
  compact_.reserve(folded_.text.size());
  for (char32_t c : folded_.text) {
    if (c != U' ') compact_.push_back(c);
  }
}

static void AddRange(const std::u32string& text, size_t start, size_t length,
                     std::vector<uint32_t>* positions) {
  if (positions == nullptr) return;
  for (size_t i = start; i < start + length; ++i) {
    if (text[i] != U' ') positions->push_back(static_cast<uint32_t>(i));
  }
}

double Query::Score(const FoldedText& candidate, bool wholeWords,
                    std::vector<uint32_t>* positions) const {
  if (positions != nullptr) positions->clear();
  if (folded_.text.empty()) return 0.0;
  if (folded_.text == candidate.text) {
    AddRange(candidate.text, 0, candidate.text.size(), positions);
    return kExactScore;
  }
  if (double score = PrefixScore(candidate, wholeWords, positions); score > 0.0) return score;
  if (double score = WordPrefixScore(candidate, wholeWords, positions); score > 0.0) {
    return score;
  }
  if (wholeWords) return 0.0;
  return SubsequenceScore(candidate, positions);
}

double Query::PrefixScore(const FoldedText& candidate, bool wholeWords,
                          std::vector<uint32_t>* positions) const {
  const std::u32string& q = folded_.text;
  const std::u32string& t = candidate.text;
  if (q.size() >= t.size() || !std::u32string_view(t).starts_with(q)) return 0.0;
  // With whole words, the query must not end inside a word of the candidate.
  if (wholeWords && IsWordChar(q.back()) && IsWordChar(t[q.size()])) return 0.0;
  AddRange(t, 0, q.size(), positions);
  const double coverage = static_cast<double>(q.size()) / static_cast<double>(t.size());
  return kPrefixLow + 0.1 * coverage;  // below 0.95: coverage < 1
}

double Query::WordPrefixScore(const FoldedText& candidate, bool wholeWords,
                              std::vector<uint32_t>* positions) const {
  const std::vector<Word>& queryWords = folded_.words;
  const std::vector<Word>& words = candidate.words;
  if (queryWords.empty() || queryWords.size() > kMaxQueryWords ||
      queryWords.size() > words.size()) {
    return 0.0;
  }
  auto matches = [&](size_t q, size_t w) {
    return WordMatches(WordText(folded_, queryWords[q]), WordText(candidate, words[w]), wholeWords);
  };

  // In order: the leftmost match for each query word in turn finds one if any exists.
  bool inOrder = true;
  std::vector<size_t> assigned(queryWords.size());
  for (size_t q = 0, w = 0; q < queryWords.size(); ++q, ++w) {
    while (w < words.size() && !matches(q, w)) ++w;
    if (w == words.size()) {
      inOrder = false;
      break;
    }
    assigned[q] = w;
  }

  if (!inOrder) {
    // In any order: each query word needs a word of its own (augmenting paths).
    constexpr size_t kFree = static_cast<size_t>(-1);
    std::vector<size_t> owner(words.size(), kFree);
    std::vector<char> visited;
    std::function<bool(size_t)> augment = [&](size_t q) {
      for (size_t w = 0; w < words.size(); ++w) {
        if (visited[w] || !matches(q, w)) continue;
        visited[w] = 1;
        if (owner[w] == kFree || augment(owner[w])) {
          owner[w] = q;
          return true;
        }
      }
      return false;
    };
    for (size_t q = 0; q < queryWords.size(); ++q) {
      visited.assign(words.size(), 0);
      if (!augment(q)) return 0.0;
    }
    for (size_t w = 0; w < words.size(); ++w) {
      if (owner[w] != kFree) assigned[owner[w]] = w;
    }
  }
  if (positions != nullptr) {
    for (size_t q = 0; q < queryWords.size(); ++q) {
      AddRange(candidate.text, words[assigned[q]].start, queryWords[q].length, positions);
    }
    std::sort(positions->begin(), positions->end());
  }

  size_t queryLetters = 0;
  for (const Word& word : queryWords) queryLetters += word.length;
  size_t candidateLetters = 0;
  for (const Word& word : words) candidateLetters += word.length;
  const double coverage = static_cast<double>(queryLetters) / static_cast<double>(candidateLetters);
  return kWordPrefixLow + 0.05 * coverage + (inOrder ? 0.05 : 0.0);
}

double Query::SubsequenceScore(const FoldedText& candidate,
                               std::vector<uint32_t>* positions) const {
  const std::u32string& q = compact_;
  const std::u32string& t = candidate.text;
  if (q.empty() || q.size() > t.size()) return 0.0;
  // The shortest span that starts at the beginning of a word and holds the query in order.
  size_t best = 0;
  size_t bestStart = 0;
  for (size_t start = 0; start + q.size() <= t.size(); ++start) {
    if (t[start] != q[0]) continue;
    if (start > 0 && IsWordChar(t[start - 1])) continue;
    size_t k = 1;
    size_t i = start + 1;
    for (; i < t.size() && k < q.size(); ++i) {
      if (t[i] == q[k]) ++k;
    }
    if (k < q.size()) break;  // a later start cannot hold it either
    const size_t span = i - start;
    if (best == 0 || span < best) {
      best = span;
      bestStart = start;
    }
  }
  if (best == 0) return 0.0;
  if (positions != nullptr) {
    for (size_t i = bestStart, k = 0; k < q.size(); ++i) {
      if (t[i] == q[k]) {
        positions->push_back(static_cast<uint32_t>(i));
        ++k;
      }
    }
  }
  return kSubsequenceLow + 0.09 * static_cast<double>(q.size()) / static_cast<double>(best);
}

std::vector<uint32_t> MatchPositions(std::u16string_view text, std::u16string_view title,
                                     bool wholeWords) {
  const Query query(text);
  const FoldedText candidate = FoldText(title);
  std::vector<uint32_t> folded;
  if (query.Score(candidate, wholeWords, &folded) <= 0.0) return {};
  std::vector<uint32_t> positions;
  for (uint32_t i : folded) {
    const uint32_t unit = candidate.source[i];
    if (positions.empty() || positions.back() != unit) positions.push_back(unit);
  }
  return positions;
}

}  // namespace tyrt
