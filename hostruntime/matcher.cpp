#include "matcher.h"

#include <algorithm>
#include <array>

namespace tyrt {
namespace {

// More query words than this do not take part in the word tiers; the bound keeps the matching
// polynomial and small for any query.
constexpr size_t kMaxQueryWords = 64;
// Passed as the typo word's index when no word may have a typo, as it equals no query word's
// index.
constexpr size_t kNone = static_cast<size_t>(-1);
constexpr uint32_t kFree = UINT32_MAX;  // a candidate word no query word has

// Bytes outside A to Z, those above 0x7F included, map to themselves.
constexpr std::array<unsigned char, 256> MakeLower() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kLower = MakeLower();

inline bool IsAsciiAlnum(unsigned char c) {
  // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so one range check
  // covers both cases.
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

inline char32_t At(const AsciiText& t, size_t i) { return kLower[t.bytes[i]]; }
inline uint8_t ClassAt(const AsciiText& t, size_t i) {
  if (!IsAsciiAlnum(t.bytes[i])) return kGap;
  // In "ab-c1", a and c start words, b and 1 continue them, and the hyphen is a gap.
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
    // `blanksOf` is indexed from the start of the range, not of the text; where it has a blank, no
    // position is recorded.
    if (blanksOf == nullptr || (*blanksOf)[i - start] != U' ') {
      positions->push_back(static_cast<uint32_t>(i));
    }
  }
}

}  // namespace

// Word starts index `text`, not `compact`. Only blanks are left out of `compact`, so punctuation
// stays: "go-to x" gives "go-tox" there, and 5 letters.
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
  row_.reserve(textChars);
  nextRow_.reserve(textChars);
  bonus_.reserve(textChars);
  nextBonus_.reserve(textChars);
}

// Tells whether query word `q` fits one candidate word under `relation`. The typo relation also
// accepts a plain prefix, because that test runs first. `wholeWords` has no effect on
// abbreviations.
template <typename Text>
bool Scorer::WordMatches(const Text& t, size_t q, const Word& word, Relation relation,
                         bool wholeWords) const {
  const Word& qw = q_.words[q];
  const char32_t* qs = q_.text.data() + qw.start;
  const size_t m = qw.length;
  const size_t w = word.length;
  const auto T = [&](size_t k) { return At(t, word.start + k); };
  if (relation == Relation::kAbbreviation) {
    // The first letters must agree; the rest need only follow in order. Taking each letter at its
    // earliest place leaves the most room for the others, so one pass decides: "stng" fits
    // "settings".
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
    // Skips the first mismatch and compares the rest, so "fole" fits "file". An equal prefix has
    // already returned, so `i` is below `m` here.
    size_t k = i + 1;
    while (k < m && qs[k] == T(k)) ++k;
    if (k >= m) return true;
    // Tests the two letters crosswise, then the rest: "flie" fits "file" with `i` at 1.
    if (i + 1 < m && qs[i] == T(i + 1) && qs[i + 1] == T(i)) {
      k = i + 2;
      while (k < m && qs[k] == T(k)) ++k;
      if (k >= m) return true;
    }
  }
  if (w >= m + 1 && (!wholeWords || w == m + 1)) {  // a letter missing from the query
    // After the first mismatch the word is read one letter ahead of the query: "setings" fits
    // "settings". The length check above keeps T(i + 1) inside the word.
    size_t i = 0;
    while (i < m && qs[i] == T(i)) ++i;
    while (i < m && qs[i] == T(i + 1)) ++i;
    if (i == m) return true;
  }
  if (w + 1 >= m && m >= 2 && (!wholeWords || w + 1 == m)) {  // a letter too many
    // Here the query is read one letter ahead instead: "fiile" fits "file". At most m - 1 letters
    // of the word are read, so the word may be one shorter than the query word.
    size_t i = 0;
    while (i + 1 < m && qs[i] == T(i)) ++i;
    while (i + 1 < m && qs[i + 1] == T(i)) ++i;
    if (i + 1 == m) return true;
  }
  return false;
}

// Finds query word `q` a candidate word, moving earlier owners to other words if need be. The
// marks in `visited_` last for one top-level attempt and make the recursion end, since each step
// marks a new word.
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

// On success `assigned_` holds a distinct candidate word for each query word; on failure its
// contents mean nothing. `words_` must already hold the words of `t`.
template <typename Text>
bool Scorer::AssignWords(const Text& t, bool wholeWords, Relation relation, size_t typoWord,
                         bool& inOrder) {
  const size_t count = q_.words.size();
  assigned_.resize(count);
  // In order: the leftmost match for each query word in turn finds one if any exists.
  inOrder = true;
  // Advancing `w` along with `q` keeps the words distinct. For "b a" against "alpha beta", b takes
  // beta, nothing is left for a, and the search in any order below takes over.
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
  // For "s se" against "set sound", s first owns set; se fits only set, so s is moved to sound.
  // The marks must be cleared for each query word, or words tried for an earlier one would be
  // skipped.
  for (size_t q = 0; q < count; ++q) {
    visited_.assign(words_.size(), 0);
    if (!Augment(t, q, wholeWords, relation, typoWord)) return false;
  }
  // Turns the word-to-query matching around. Every query word has an owner's place by now, so this
  // overwrites whatever the failed pass in order left in `assigned_`.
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
      // Repeats the walk of WordMatches, so the letters recorded are the ones it accepted.
      for (size_t i = 0, k = 0; i < word.length && k < qw.length; ++i) {
        if (At(t, word.start + i) == q_.text[qw.start + k]) {
          positions->push_back(word.start + static_cast<uint32_t>(i));
          ++k;
        }
      }
    } else {
      // The edit itself is not located: a word matched with a typo is marked from its start for
      // the query word's length, cut to its own.
      const size_t length = relation == Relation::kTypo && q == typoWord
                                ? std::min(word.length, qw.length)
                                : qw.length;
      AddRange(word.start, std::min<size_t>(length, word.length), nullptr, positions);
    }
  }
  // Words assigned out of order leave positions out of order; callers are promised ascending ones.
  std::sort(positions->begin(), positions->end());
}

// How many of the first characters of `word` (of the query text `q`) occur in `t` in their
// order, as many as it has when all do.
template <typename Text>
size_t InOrderPrefix(const Text& t, const std::u32string& q, const Word& word) {
  size_t k = word.start;
  const size_t end = word.start + word.length;
  for (size_t i = 0; i < t.size && k < end; ++i) {
    if (At(t, i) == q[k]) ++k;
  }
  return k - word.start;
}

// Whether the characters of `word` (of the query text `q`) occur in `t` in their order.
template <typename Text>
bool HasInOrder(const Text& t, const std::u32string& q, const Word& word) {
  return InOrderPrefix(t, q, word) == word.length;
}

// How many of the last characters of `word` occur in `t` in their order.
template <typename Text>
size_t InOrderSuffix(const Text& t, const std::u32string& q, const Word& word) {
  size_t k = word.length;
  for (size_t i = t.size; i-- > 0 && k > 0;) {
    if (At(t, i) == q[word.start + k - 1]) --k;
  }
  return word.length - k;
}

template <typename Text>
inline double OwnBonus(const Text& t, size_t i) {
  return ClassAt(t, i) == kWordStart ? kWordStartBonus : kInWordBonus;
}

namespace {
// The shortness bonus of a text of `letters` letters.
double ShortTextBonus(size_t letters) {
  return kShortTextBonus *
         (1.0 - std::min(static_cast<double>(letters), kShortTextLetters) / kShortTextLetters);
}
}  // namespace

double Scorer::WordScore(bool inOrder, bool prefix, double coverage, size_t letters,
                         size_t typoWord, bool typoWhole) const {
  size_t whole = 0;
  bool titleStart = false;
  for (size_t q = 0; q < q_.words.size(); ++q) {
    const bool isWhole = q == typoWord ? typoWhole
                                       : words_[assigned_[q]].length == q_.words[q].length &&
                                             CountsAsWhole(q_.words[q].length);
    if (isWhole) ++whole;
    // Only as the whole first word: many titles start with the few letters typed, and the start
    // of a longer word is no nearer to what was meant than any other word's start.
    titleStart = titleStart || (assigned_[q] == 0 && isWhole);
  }
  const double words = static_cast<double>(q_.words.size());
  return kWordLow + kWholeWordBonus * static_cast<double>(whole) / words +
         (titleStart ? kTitleStartBonus : 0.0) + (inOrder ? kInOrderBonus : 0.0) +
         (prefix ? kPrefixBonus : 0.0) + kCoverageBonus * coverage + ShortTextBonus(letters);
}

template <typename Text>
double Scorer::Scattered(const Text& t, std::vector<uint32_t>* positions) {
  const std::u32string& q = q_.compact;
  const size_t m = q.size();
  const size_t n = t.size;
  if (m == 0 || m > n) return 0.0;
  {  // the greedy look: most texts lack the characters in order
    size_t k = 0;
    for (size_t i = 0; i < n && k < m; ++i) {
      if (At(t, i) == q[k]) ++k;
    }
    if (k < m) return 0.0;
  }
  constexpr double kNo = -1e9;
  constexpr uint32_t kNoFrom = UINT32_MAX;
  row_.assign(n, kNo);
  bonus_.assign(n, 0.0);
  nextRow_.resize(n);
  nextBonus_.resize(n);
  if (positions != nullptr) from_.assign(m * n, kNoFrom);
  for (size_t i = 0; i + m <= n; ++i) {
    if (At(t, i) != q[0]) continue;
    bonus_[i] = OwnBonus(t, i);
    row_[i] = ClassAt(t, i) == kWordStart ? bonus_[i] : bonus_[i] - kFirstInWordPenalty;
  }
  for (size_t j = 1; j < m; ++j) {
    // The best of row_[k] less its gap's penalty, over k <= i - 2, and where it is.
    double gapped = kNo;
    uint32_t gappedFrom = kNoFrom;
    const size_t last = n - (m - j);  // room for the characters after this one
    for (size_t i = 0; i < n; ++i) {
      if (i >= 2) {
        gapped -= kGapCharPenalty;
        const double start = row_[i - 2] - kGapStartPenalty - kGapCharPenalty;
        if (start > gapped) {
          gapped = start;
          gappedFrom = static_cast<uint32_t>(i - 2);
        }
      }
      nextRow_[i] = kNo;
      if (i < j || i > last || At(t, i) != q[j]) continue;
      const double own = OwnBonus(t, i);
      double best = gapped > kNo / 2 ? gapped + own : kNo;
      uint32_t from = gappedFrom;
      double bonus = own;
      if (row_[i - 1] > kNo / 2) {
        const double run = std::max({own, bonus_[i - 1], kRunBonus});
        if (row_[i - 1] + run >= best) {
          best = row_[i - 1] + run;
          bonus = run;
          from = static_cast<uint32_t>(i - 1);
        }
      }
      nextRow_[i] = best;
      nextBonus_[i] = bonus;
      if (positions != nullptr && best > kNo / 2) from_[j * n + i] = from;
    }
    row_.swap(nextRow_);
    bonus_.swap(nextBonus_);
  }
  size_t end = 0;
  for (size_t i = 1; i < n; ++i) {
    if (row_[i] > row_[end]) end = i;
  }
  const double aligned = row_[end] > kNo / 2 ? row_[end] / static_cast<double>(m) : 0.0;
  // Initials: every character starts a word, in order; the letters between cost nothing, each
  // word skipped does.
  double initials = 0.0;
  size_t skipped = 0;
  {
    size_t k = 0;
    size_t first = kNone;
    for (size_t i = 0; i < n && k < m; ++i) {
      if (ClassAt(t, i) != kWordStart) continue;
      if (At(t, i) == q[k]) {
        if (first == kNone) first = i;
        ++k;
      } else if (first != kNone) {
        ++skipped;
      }
    }
    if (k == m) {
      initials = (static_cast<double>(m) * kWordStartBonus -
                  static_cast<double>(m - 1) * kGapStartPenalty -
                  static_cast<double>(skipped) * kWordSkipPenalty) /
                 static_cast<double>(m);
    }
  }
  if (aligned <= 0.0 && initials <= 0.0) return 0.0;
  lead_ = kNone;
  for (size_t i = 0; i < n && lead_ == kNone; ++i) {
    if (At(t, i) == q[0] && ClassAt(t, i) == kWordStart) lead_ = i;
  }
  if (lead_ == kNone) {
    lead_ = 0;
    while (At(t, lead_) != q[0]) ++lead_;
  }
  if (positions != nullptr) {
    const size_t first = positions->size();
    if (initials > aligned) {
      for (size_t i = 0, k = 0; i < n && k < m; ++i) {
        if (ClassAt(t, i) == kWordStart && At(t, i) == q[k]) {
          positions->push_back(static_cast<uint32_t>(i));
          ++k;
        }
      }
    } else {
      for (size_t j = m, i = end; j-- > 0;) {
        positions->push_back(static_cast<uint32_t>(i));
        if (j > 0) i = from_[j * n + i];
      }
      std::reverse(positions->begin() + static_cast<std::ptrdiff_t>(first), positions->end());
    }
  }
  return std::clamp(std::max(aligned, initials), 0.0, 1.0);
}

template <typename Text>
double Scorer::AbbreviationQuality(const Text& t, std::vector<uint32_t>* positions) const {
  double sum = 0.0;
  size_t letters = 0;
  for (size_t q = 0; q < q_.words.size(); ++q) {
    const Word& qw = q_.words[q];
    const Word& word = words_[assigned_[q]];
    double bonus = 0.0;
    size_t previous = 0;
    for (size_t i = 0, k = 0; i < word.length && k < qw.length; ++i) {
      if (At(t, word.start + i) != q_.text[qw.start + k]) continue;
      if (k == 0) {
        bonus = kWordStartBonus;
      } else if (previous + 1 == i) {
        bonus = std::max(bonus, kRunBonus);
      } else {
        bonus = kInWordBonus;
        sum -= kGapStartPenalty + kGapCharPenalty * static_cast<double>(i - previous - 1);
      }
      sum += bonus;
      previous = i;
      ++k;
      if (positions != nullptr) positions->push_back(word.start + static_cast<uint32_t>(i));
    }
    letters += qw.length;
  }
  if (positions != nullptr) std::sort(positions->begin(), positions->end());
  return letters == 0 ? 0.0 : std::clamp(sum / static_cast<double>(letters), 0.0, 1.0);
}

template <typename Text>
MatchResult Scorer::Match(const Text& t, bool wholeWords, std::vector<uint32_t>* positions) {
  if (positions != nullptr) positions->clear();
  const std::u32string& q = q_.text;
  const size_t m = q.size();
  const size_t n = t.size;
  if (m == 0 || n == 0) return {};
  // Every kind needs each query word's characters in their order somewhere in the text (as a
  // word's start, an abbreviation, or scattered): one look for that turns most candidates away
  // before their words are split.
  for (const Word& word : q_.words) {
    if (!HasInOrder(t, q, word)) return {};
  }

  const size_t letters = SplitWords(t, words_);
  const double coverage =
      letters == 0 ? 1.0 : std::min(1.0, static_cast<double>(q_.letters) / letters);

  size_t common = 0;
  while (common < m && common < n && At(t, common) == q[common]) ++common;
  bool prefix = false;
  if (common == m) {
    if (m == n) {
      AddRange(0, m, &q, positions);
      return {kExactScore, 1.0};
    }
    const bool endsInsideWord = q_.classes[m - 1] != kGap && ClassAt(t, m) == kWordChar;
    prefix = !wholeWords || !endsInsideWord;
  }

  const bool wordKinds = !q_.words.empty() && !q_.tooManyWords && q_.words.size() <= words_.size();
  bool inOrder = false;
  if (wordKinds && AssignWords(t, wholeWords, Relation::kPrefix, kNone, inOrder)) {
    if (prefix) {
      AddRange(0, m, &q, positions);
    } else {
      WordPositions(t, Relation::kPrefix, kNone, positions);
    }
    return {WordScore(inOrder, prefix, coverage, letters, kNone, false), coverage};
  }
  if (prefix) {  // a query of signs only, or of too many words
    AddRange(0, m, &q, positions);
    return {kWordLow + kWholeWordBonus + kTitleStartBonus + kInOrderBonus + kPrefixBonus +
                kCoverageBonus * coverage + ShortTextBonus(letters),
            coverage};
  }
  if (wholeWords) return {};

  constexpr double kWidth = kScatteredHigh - kScatteredLow;
  if (const double quality = Scattered(t, positions); quality > 0.0) {
    return {kScatteredLow + kWidth * quality, coverage, static_cast<uint32_t>(lead_)};
  }
  if (wordKinds && AssignWords(t, false, Relation::kAbbreviation, kNone, inOrder)) {
    const double quality = AbbreviationQuality(t, positions) - kOutOfOrderPenalty;
    return {kScatteredLow + kWidth * std::max(0.0, quality), coverage};
  }
  return {};
}

template <typename Text>
bool Scorer::HasTypoWord(const Text& t, size_t q, bool wholeWords) const {
  const Word& qw = q_.words[q];
  const char32_t q0 = q_.text[qw.start];
  const char32_t q1 = q_.text[qw.start + 1];
  const char32_t q2 = q_.text[qw.start + 2];
  for (size_t i = 0; i < t.size; ++i) {
    if (ClassAt(t, i) != kWordStart) continue;
    // One edit of a word of four letters or more leaves its first three letters in one of these
    // relations to the query word's first three (an edit after the second letter: c0 c1 = q0 q1;
    // a wrong, missing or swapped second letter, or an extra one in the query: c0 = q0 and c1 or
    // c2 one of q1 q2; at the first letter: the rest of the clauses).
    const char32_t c0 = At(t, i);
    const char32_t c1 = i + 1 < t.size ? At(t, i + 1) : 0;
    const char32_t c2 = i + 2 < t.size ? At(t, i + 2) : 0;
    if (!((c0 == q0 && (c1 == q1 || c1 == q2 || c2 == q1 || c2 == q2)) ||
          (c0 == q1 && (c1 == q0 || c1 == q2)) || (c1 == q1 && c2 == q2) ||
          (c1 == q0 && c2 == q1))) {
      continue;
    }
    Word word{static_cast<uint32_t>(i), 1};
    while (i + word.length < t.size && ClassAt(t, i + word.length) == kWordChar) ++word.length;
    if (WordMatches(t, q, word, Relation::kTypo, wholeWords)) return true;
  }
  return false;
}

template <typename Text>
MatchResult Scorer::Typo(const Text& t, bool wholeWords, std::vector<uint32_t>* positions) {
  if (positions != nullptr) positions->clear();
  if (q_.words.empty() || q_.tooManyWords) return {};
  // Every query word but the one with the typo has its letters in order in the text; when one
  // lacks them, only that one may be the word with the typo, and all its letters but one are
  // in order (so the letters before that one, and those after it).
  size_t lacking = kNone;
  for (size_t q = 0; q < q_.words.size(); ++q) {
    const Word& qw = q_.words[q];
    const size_t head = InOrderPrefix(t, q_.text, qw);
    if (head == qw.length) continue;
    if (lacking != kNone || qw.length < kMinTypoWordLetters) return {};
    if (head + InOrderSuffix(t, q_.text, qw) + 1 < qw.length) return {};
    lacking = q;
  }
  MatchResult best;
  bool split = false;
  double coverage = 0.0;
  size_t letters = 0;
  for (size_t typoWord = 0; typoWord < q_.words.size(); ++typoWord) {
    if (q_.words[typoWord].length < kMinTypoWordLetters) continue;
    if (lacking != kNone && typoWord != lacking) continue;
    if (!HasTypoWord(t, typoWord, wholeWords)) continue;
    if (!split) {
      letters = SplitWords(t, words_);
      if (q_.words.size() > words_.size()) return {};
      coverage = letters == 0 ? 1.0 : std::min(1.0, static_cast<double>(q_.letters) / letters);
      split = true;
    }
    bool inOrder = false;
    if (!AssignWords(t, wholeWords, Relation::kTypo, typoWord, inOrder)) continue;
    // One edit from a whole word, the typo form ranks above scattered letters; from a word's
    // start only, it is a guess among them.
    const bool whole = WordMatches(t, typoWord, words_[assigned_[typoWord]], Relation::kTypo, true);
    const Word& qw = q_.words[typoWord];
    const Word& word = words_[assigned_[typoWord]];
    size_t k = 0;  // the query word's letters found in order in the word
    for (size_t i = 0; i < word.length && k < qw.length; ++i) {
      if (At(t, word.start + i) == q_.text[qw.start + k]) ++k;
    }
    const double score = TypoScore(WordScore(inOrder, false, coverage, letters, typoWord, whole)) +
                         (k == qw.length ? kTypoLeftOutBonus : 0.0) -
                         (whole ? 0.0 : kTypoPrefixPenalty);
    if (score > best.score) {
      best = {score, coverage};
      if (positions != nullptr) {
        positions->clear();
        WordPositions(t, Relation::kTypo, typoWord, positions);
      }
    }
  }
  return best;
}

template MatchResult Scorer::Match(const AsciiText&, bool, std::vector<uint32_t>*);
template MatchResult Scorer::Match(const WideText&, bool, std::vector<uint32_t>*);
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
  const WideText foldedView{foldedChars.data(), foldedChars.size()};
  const WideText looseView{looseChars.data(), looseChars.size()};
  // The forms in the order a search tries them; a later form wins only with a higher score.
  Scorer exact(fold);
  Scorer loosely(loose);
  std::vector<uint32_t> matched;
  std::vector<uint32_t> candidate;
  const FoldedText* from = &titleFolded;
  double best = exact.Match(foldedView, wholeWords, &matched).score;
  const bool queryMarks = queryLoose.text != queryFolded.text;
  if (const double score =
          AccentFreeScore(loosely.Match(looseView, wholeWords, &candidate).score, queryMarks);
      score > best) {
    best = score;
    matched.swap(candidate);
    from = &titleLoose;
  }
  if (TypoWanted(best)) {
    if (const double score = loosely.Typo(looseView, wholeWords, &candidate).score; score > best) {
      best = score;
      matched.swap(candidate);
      from = &titleLoose;
    }
  }
  if (best <= 0.0) return {};
  std::vector<uint32_t> positions;
  for (uint32_t i : matched) {
    const uint32_t unit = from->source[i];
    if (positions.empty() || positions.back() != unit) positions.push_back(unit);
  }
  return positions;
}

}  // namespace tyrt
