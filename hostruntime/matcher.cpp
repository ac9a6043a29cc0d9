#include "matcher.h"

#include <algorithm>
#include <array>

namespace tyrt {
namespace {

// More query words than this do not take part in the word tiers; the bound keeps the matching
// polynomial and small for any query.
constexpr size_t kMaxQueryWords = 64;
// The typo tier needs a query word of at least this many letters.
constexpr uint32_t kMinTypoWordLetters = 4;
constexpr size_t kNone = static_cast<size_t>(-1);
constexpr uint32_t kFree = UINT32_MAX;  // a candidate word no query word has

constexpr std::array<unsigned char, 256> MakeLower() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kLower = MakeLower();

inline bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

inline char32_t At(const AsciiText& t, size_t i) { return kLower[t.bytes[i]]; }
inline uint8_t ClassAt(const AsciiText& t, size_t i) {
  if (!IsAsciiAlnum(t.bytes[i])) return kGap;
  return i == 0 || !IsAsciiAlnum(t.bytes[i - 1]) ? kWordStart : kWordChar;
}
inline char32_t At(const WideText& t, size_t i) { return t.chars[i] & kCharBits; }
inline uint8_t ClassAt(const WideText& t, size_t i) {
  return static_cast<uint8_t>(t.chars[i] >> 30);
}

// Puts the words of `t` into `words` (emptied first), in order; returns how many of its
// characters are letters or digits, the measure of a query's coverage.
template <typename Text>
[[gnu::always_inline]] inline size_t SplitWords(const Text& t, std::vector<Word>& words) {
  words.clear();
  size_t letters = 0;
  for (size_t i = 0; i < t.size; ++i) {
    const uint8_t c = ClassAt(t, i);
    if (c == kWordStart) {
      words.push_back({static_cast<uint32_t>(i), 1});
    } else if (c == kWordChar && !words.empty()) {
      ++words.back().length;
    }
    if (c != kGap) ++letters;
  }
  return letters;
}

void AddRange(size_t start, size_t length, const std::u32string* blanksOf,
              std::vector<uint32_t>* positions) {
  if (positions == nullptr) return;
  for (size_t i = start; i < start + length; ++i) {
    if (blanksOf == nullptr || (*blanksOf)[i - start] != U' ') {
      positions->push_back(static_cast<uint32_t>(i));
    }
  }
}

// A score `fraction` of the way up a band, never above its top whatever the rounding.
double InBand(double low, double width, double fraction) {
  return std::min(low + width, low + width * fraction);
}

}  // namespace

QueryForm::QueryForm(const FoldedText& folded) : text(folded.text), classes(folded.classes) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (classes[i] == kWordStart) {
      words.push_back({static_cast<uint32_t>(i), 1});
    } else if (classes[i] == kWordChar && !words.empty()) {
      ++words.back().length;
    }
    if (classes[i] != kGap) {
      mask |= MaskBit(text[i]);
      ++letters;
    }
    if (text[i] != U' ') compact.push_back(text[i]);
  }
  tooManyWords = words.size() > kMaxQueryWords;
}

void Scorer::Reserve(size_t textChars) {
  words_.reserve(textChars);
  owner_.reserve(textChars);
  visited_.reserve(textChars);
  assigned_.reserve(q_.words.size());
}

template <typename Text>
bool Scorer::WordMatches(const Text& t, size_t q, const Word& word, Relation relation,
                         bool wholeWords) const {
  const Word& qw = q_.words[q];
  const char32_t* qs = q_.text.data() + qw.start;
  const size_t m = qw.length;
  const size_t w = word.length;
  const auto T = [&](size_t k) { return At(t, word.start + k); };
  if (relation == Relation::kAbbreviation) {
    if (qs[0] != T(0)) return false;
    size_t k = 1;
    for (size_t i = 1; i < w && k < m; ++i) {
      if (T(i) == qs[k]) ++k;
    }
    return k == m;
  }
  // A prefix (a whole word with `wholeWords`).
  if (m <= w && (!wholeWords || m == w)) {
    size_t i = 0;
    while (i < m && qs[i] == T(i)) ++i;
    if (i == m) return true;
  }
  if (relation != Relation::kTypo || qw.length < kMinTypoWordLetters) return false;
  // One edit away from the word's start (from the whole word with `wholeWords`).
  if (w >= m && (!wholeWords || w == m)) {  // a wrong letter, or two letters swapped
    size_t i = 0;
    while (i < m && qs[i] == T(i)) ++i;
    size_t k = i + 1;
    while (k < m && qs[k] == T(k)) ++k;
    if (k >= m) return true;
    if (i + 1 < m && qs[i] == T(i + 1) && qs[i + 1] == T(i)) {
      k = i + 2;
      while (k < m && qs[k] == T(k)) ++k;
      if (k >= m) return true;
    }
  }
  if (w >= m + 1 && (!wholeWords || w == m + 1)) {  // a letter missing from the query
    size_t i = 0;
    while (i < m && qs[i] == T(i)) ++i;
    while (i < m && qs[i] == T(i + 1)) ++i;
    if (i == m) return true;
  }
  if (w + 1 >= m && m >= 2 && (!wholeWords || w + 1 == m)) {  // a letter too many
    size_t i = 0;
    while (i + 1 < m && qs[i] == T(i)) ++i;
    while (i + 1 < m && qs[i + 1] == T(i)) ++i;
    if (i + 1 == m) return true;
  }
  return false;
}

template <typename Text>
bool Scorer::Augment(const Text& t, size_t q, bool wholeWords, Relation relation, size_t typoWord) {
  const Relation r = relation == Relation::kTypo && q != typoWord ? Relation::kPrefix : relation;
  for (size_t w = 0; w < words_.size(); ++w) {
    if (visited_[w] || !WordMatches(t, q, words_[w], r, wholeWords)) continue;
    visited_[w] = 1;
    if (owner_[w] == kFree || Augment(t, owner_[w], wholeWords, relation, typoWord)) {
      owner_[w] = static_cast<uint32_t>(q);
      return true;
    }
  }
  return false;
}

template <typename Text>
bool Scorer::AssignWords(const Text& t, bool wholeWords, Relation relation, size_t typoWord,
                         bool& inOrder) {
  const size_t count = q_.words.size();
  assigned_.resize(count);
  // In order: the leftmost match for each query word in turn finds one if any exists.
  inOrder = true;
  for (size_t q = 0, w = 0; q < count; ++q, ++w) {
    const Relation r = relation == Relation::kTypo && q != typoWord ? Relation::kPrefix : relation;
    while (w < words_.size() && !WordMatches(t, q, words_[w], r, wholeWords)) ++w;
    if (w == words_.size()) {
      inOrder = false;
      break;
    }
    assigned_[q] = static_cast<uint32_t>(w);
  }
  if (inOrder) return true;
  // In any order: each query word needs a word of its own (augmenting paths).
  owner_.assign(words_.size(), kFree);
  for (size_t q = 0; q < count; ++q) {
    visited_.assign(words_.size(), 0);
    if (!Augment(t, q, wholeWords, relation, typoWord)) return false;
  }
  for (size_t w = 0; w < words_.size(); ++w) {
    if (owner_[w] != kFree) assigned_[owner_[w]] = static_cast<uint32_t>(w);
  }
  return true;
}

template <typename Text>
void Scorer::WordPositions(const Text& t, Relation relation, size_t typoWord,
                           std::vector<uint32_t>* positions) const {
  if (positions == nullptr) return;
  for (size_t q = 0; q < q_.words.size(); ++q) {
    const Word& qw = q_.words[q];
    const Word& word = words_[assigned_[q]];
    if (relation == Relation::kAbbreviation) {
      for (size_t i = 0, k = 0; i < word.length && k < qw.length; ++i) {
        if (At(t, word.start + i) == q_.text[qw.start + k]) {
          positions->push_back(word.start + static_cast<uint32_t>(i));
          ++k;
        }
      }
    } else {
      const size_t length = relation == Relation::kTypo && q == typoWord
                                ? std::min(word.length, qw.length)
                                : qw.length;
      AddRange(word.start, std::min<size_t>(length, word.length), nullptr, positions);
    }
  }
  std::sort(positions->begin(), positions->end());
}

template <typename Text>
size_t Scorer::ShortestSpan(const Text& t, bool atWordStart, size_t& bestStart) const {
  const std::u32string& q = q_.compact;
  const size_t n = t.size;
  if (q.empty() || q.size() > n) return 0;
  size_t best = 0;
  for (size_t start = 0; start + q.size() <= n; ++start) {
    if (At(t, start) != q[0]) continue;
    if (atWordStart && ClassAt(t, start) != kWordStart) continue;
    size_t k = 1;
    size_t i = start + 1;
    for (; i < n && k < q.size(); ++i) {
      if (At(t, i) == q[k]) ++k;
    }
    if (k < q.size()) break;  // a later start cannot hold it either
    const size_t span = i - start;
    if (best == 0 || span < best) {
      best = span;
      bestStart = start;
      if (span == q.size()) break;
    }
  }
  return best;
}

// Whether the characters of `word` (of the query text `q`) occur in `t` in their order.
template <typename Text>
bool HasInOrder(const Text& t, const std::u32string& q, const Word& word) {
  size_t k = word.start;
  const size_t end = word.start + word.length;
  for (size_t i = 0; i < t.size && k < end; ++i) {
    if (At(t, i) == q[k]) ++k;
  }
  return k == end;
}

template <typename Text>
MatchResult Scorer::Tiers(const Text& t, bool wholeWords, std::vector<uint32_t>* positions) {
  if (positions != nullptr) positions->clear();
  const std::u32string& q = q_.text;
  const size_t m = q.size();
  const size_t n = t.size;
  if (m == 0 || n == 0) return {};
  // Every tier needs each query word's characters in their order somewhere in the text (as a
  // prefix of the text or of a word, an abbreviation, or a span): one look for that turns most
  // candidates away before their words are split.
  for (const Word& word : q_.words) {
    if (!HasInOrder(t, q, word)) return {};
  }

  const size_t letters = SplitWords(t, words_);
  const double coverage =
      letters == 0 ? 1.0 : std::min(1.0, static_cast<double>(q_.letters) / letters);

  size_t common = 0;
  while (common < m && common < n && At(t, common) == q[common]) ++common;
  if (common == m) {
    if (m == n) {
      AddRange(0, m, &q, positions);
      return {kExactScore, 1.0};
    }
    const bool endsInsideWord = q_.classes[m - 1] != kGap && ClassAt(t, m) == kWordChar;
    if (!wholeWords || !endsInsideWord) {
      AddRange(0, m, &q, positions);
      return {kPrefixLow + 0.1 * static_cast<double>(m) / static_cast<double>(n),
              coverage};  // m < n
    }
  }

  const bool wordTiers = !q_.words.empty() && !q_.tooManyWords && q_.words.size() <= words_.size();
  bool inOrder = false;
  if (wordTiers && AssignWords(t, wholeWords, Relation::kPrefix, kNone, inOrder)) {
    WordPositions(t, Relation::kPrefix, kNone, positions);
    return {InBand(kWordPrefixLow, 0.1, 0.5 * coverage + (inOrder ? 0.5 : 0.0)), coverage};
  }
  if (wholeWords) return {};

  const double compact = static_cast<double>(q_.compact.size());
  size_t start = 0;
  // The positions of the query's characters in the span found from `start`, in order.
  const auto spanPositions = [&] {
    if (positions == nullptr) return;
    for (size_t i = start, k = 0; k < q_.compact.size(); ++i) {
      if (At(t, i) == q_.compact[k]) {
        positions->push_back(static_cast<uint32_t>(i));
        ++k;
      }
    }
  };
  if (size_t span = ShortestSpan(t, true, start); span > 0) {
    spanPositions();
    return {InBand(kSubsequenceLow, 0.09, compact / static_cast<double>(span)), coverage};
  }
  if (wordTiers && AssignWords(t, false, Relation::kAbbreviation, kNone, inOrder)) {
    WordPositions(t, Relation::kAbbreviation, kNone, positions);
    return {InBand(kSubsequenceLow, 0.04, coverage), coverage};
  }
  if (size_t span = ShortestSpan(t, false, start); span > 0) {
    spanPositions();
    return {InBand(kInWordLow, 0.09, compact / static_cast<double>(span)), coverage};
  }
  return {};
}

template <typename Text>
MatchResult Scorer::Typo(const Text& t, bool wholeWords, std::vector<uint32_t>* positions) {
  if (positions != nullptr) positions->clear();
  if (q_.words.empty() || q_.tooManyWords) return {};
  const size_t letters = SplitWords(t, words_);
  if (q_.words.size() > words_.size()) return {};
  const double coverage =
      letters == 0 ? 1.0 : std::min(1.0, static_cast<double>(q_.letters) / letters);
  for (size_t typoWord = 0; typoWord < q_.words.size(); ++typoWord) {
    if (q_.words[typoWord].length < kMinTypoWordLetters) continue;
    bool inOrder = false;
    if (AssignWords(t, wholeWords, Relation::kTypo, typoWord, inOrder)) {
      WordPositions(t, Relation::kTypo, typoWord, positions);
      return {InBand(kTypoLow, 0.045, (2.0 * coverage + (inOrder ? 1.0 : 0.0)) / 3.0), coverage};
    }
  }
  return {};
}

template MatchResult Scorer::Tiers(const AsciiText&, bool, std::vector<uint32_t>*);
template MatchResult Scorer::Tiers(const WideText&, bool, std::vector<uint32_t>*);
template MatchResult Scorer::Typo(const AsciiText&, bool, std::vector<uint32_t>*);
template MatchResult Scorer::Typo(const WideText&, bool, std::vector<uint32_t>*);

std::vector<uint32_t> MatchPositions(std::u16string_view text, std::u16string_view title,
                                     bool wholeWords) {
  const FoldedText queryFolded = FoldText(text);
  const FoldedText queryLoose = StripAccents(queryFolded);
  const QueryForm fold(queryFolded);
  const QueryForm loose(queryLoose);
  if (fold.compact.empty()) return {};
  const FoldedText titleFolded = FoldText(title);
  const FoldedText titleLoose = StripAccents(titleFolded);
  const std::u32string foldedChars = PackClasses(titleFolded);
  const std::u32string looseChars = PackClasses(titleLoose);
  const auto view = [&](const FoldedText& f) {
    const std::u32string& chars = &f == &titleFolded ? foldedChars : looseChars;
    return WideText{chars.data(), chars.size()};
  };
  std::vector<uint32_t> matched;
  const FoldedText* from = &titleFolded;
  Scorer exact(fold);
  Scorer loosely(loose);
  if (exact.Tiers(view(titleFolded), wholeWords, &matched).score <= 0.0) {
    from = &titleLoose;
    if (loosely.Tiers(view(titleLoose), wholeWords, &matched).score <= 0.0 &&
        loosely.Typo(view(titleLoose), wholeWords, &matched).score <= 0.0) {
      return {};
    }
  }
  std::vector<uint32_t> positions;
  for (uint32_t i : matched) {
    const uint32_t unit = from->source[i];
    if (positions.empty() || positions.back() != unit) positions.push_back(unit);
  }
  return positions;
}

}  // namespace tyrt
