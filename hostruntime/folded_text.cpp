#include "folded_text.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <iterator>

#include "utf8/utf16.h"

namespace tyrt {
namespace {

// What a character is to folding and word breaks, as flags.
enum Trait : uint8_t {
  kMark = 1,           // a combining mark (Mn, Mc, Me)
  kLetterOrDigit = 2,  // a letter or a number
  kUnspaced = 4,       // of a script written without spaces between words
  kSpace = 8,          // white space
  kTraitsKnown = 16,   // (in the memo) the flags above are set
  kFoldedKnown = 32,   // (in the memo) the folded form is in the pool
  kStrippedKnown = 64  // (in the memo) the form without accents is in the pool
};

// Scripts written without spaces between words: each character is a word of its own, so that a
// query finds a title from any of its characters.
bool IsUnspacedScript(char32_t c) {
  static constexpr QChar::Script kUnspaced[] = {
      QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana, QChar::Script_Thai,
      QChar::Script_Lao, QChar::Script_Khmer,    QChar::Script_Myanmar,  QChar::Script_Yi,
  };
  if (c < 0x0E00) return false;
  const QChar::Script script = QChar::script(c);
  return std::find(std::begin(kUnspaced), std::end(kUnspaced), script) != std::end(kUnspaced);
}

uint8_t TraitsFromQt(char32_t c) {
  const QChar::Category category = QChar::category(c);
  uint8_t traits = 0;
  if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
      category == QChar::Mark_Enclosing) {
    traits |= kMark;
  }
  if (QChar::isLetterOrNumber(c)) traits |= kLetterOrDigit;
  if (IsUnspacedScript(c)) traits |= kUnspaced;
  if (QChar::isSpace(c)) traits |= kSpace;
  return traits;
}

uint8_t AsciiTraits(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
    return kLetterOrDigit;
  }
  return c == U' ' || (c >= U'\t' && c <= U'\r') ? kSpace : 0;
}

// The memo's entry of `c` (beyond ASCII), made empty when `c` is new.
FoldingMemo::Entry& EntryOf(FoldingMemo& memo, char32_t c) {
  if (2 * (memo.used + 1) > memo.table.size()) {
    std::vector<FoldingMemo::Entry> old(std::max<size_t>(64, 2 * memo.table.size()));
    old.swap(memo.table);
    const size_t mask = memo.table.size() - 1;
    for (const FoldingMemo::Entry& e : old) {
      if (e.c == 0) continue;
      size_t i = (e.c * 2654435761u) & mask;
      while (memo.table[i].c != 0) i = (i + 1) & mask;
      memo.table[i] = e;
    }
  }
  const size_t mask = memo.table.size() - 1;
  for (size_t i = (c * 2654435761u) & mask;; i = (i + 1) & mask) {
    FoldingMemo::Entry& e = memo.table[i];
    if (e.c == c) return e;
    if (e.c == 0) {
      e = {};
      e.c = c;
      ++memo.used;
      return e;
    }
  }
}

uint8_t TraitsOf(char32_t c, FoldingMemo* memo) {
  if (c < 0x80) return AsciiTraits(c);
  if (memo == nullptr) return TraitsFromQt(c);
  FoldingMemo::Entry& e = EntryOf(*memo, c);
  if ((e.flags & kTraitsKnown) == 0) e.flags |= TraitsFromQt(c) | kTraitsKnown;
  return e.flags;
}

struct FullFolding {
  char32_t letter;
  const char32_t* folded;
};
// Case folding beyond Qt's simple folding: the full foldings that turn one letter into several,
// sorted by letter for the binary search.
constexpr FullFolding kFullFoldings[] = {
    {U'\u00DF', U"ss"},            // ß
    {U'\u0130', U"i\u0307"},       // İ
    {U'\u0149', U"\u02BCn"},       // ŉ
    {U'\u01F0', U"j\u030C"},       // ǰ
    {U'\u0587', U"\u0565\u0582"},  // Armenian ech yiwn
    {U'\u1E96', U"h\u0331"},      {U'\u1E97', U"t\u0308"}, {U'\u1E98', U"w\u030A"},
    {U'\u1E99', U"y\u030A"},      {U'\u1E9A', U"a\u02BE"}, {U'\u1E9E', U"ss"},  // ẞ
};

void AppendFolded(char32_t c, std::u32string& out) {
  const auto* found =
      std::lower_bound(std::begin(kFullFoldings), std::end(kFullFoldings), c,
                       [](const FullFolding& f, char32_t letter) { return f.letter < letter; });
  if (found != std::end(kFullFoldings) && found->letter == c) {
    out += found->folded;
  } else {
    out.push_back(c);
  }
}

// NFKC, then full case folding, of a character and the marks after it.
void FoldSegment(std::u32string_view segment, std::u32string& out) {
  const std::u32string normal = QString::fromStdU32String(std::u32string(segment))
                                    .normalized(QString::NormalizationForm_KC)
                                    .toCaseFolded()
                                    .toStdU32String();
  for (char32_t c : normal) AppendFolded(c, out);
}

// The letters a character decomposes into, without its marks.
void StripLetter(char32_t letter, FoldingMemo* memo, std::u32string& out) {
  for (char32_t part : QString::fromStdU32String(std::u32string(1, letter))
                           .normalized(QString::NormalizationForm_D)
                           .toStdU32String()) {
    if ((TraitsOf(part, memo) & kMark) == 0) out.push_back(part);
  }
}

// The form of `c` that the flag `known` stands for in the memo (its folded or its stripped
// form), made into `scratch` by make(scratch) the first time.
template <typename Make>
std::u32string_view Remembered(FoldingMemo& memo, char32_t c, uint32_t known,
                               uint32_t FoldingMemo::Entry::*at, uint32_t FoldingMemo::Entry::*size,
                               std::u32string& scratch, Make make) {
  if (const FoldingMemo::Entry& e = EntryOf(memo, c); (e.flags & known) != 0) {
    return std::u32string_view(memo.pool).substr(e.*at, e.*size);
  }
  scratch.clear();
  make(scratch);
  // Looked up again: making the form may have remembered other characters, moving entries.
  FoldingMemo::Entry& e = EntryOf(memo, c);
  e.*at = static_cast<uint32_t>(memo.pool.size());
  e.*size = static_cast<uint32_t>(scratch.size());
  e.flags |= known;
  memo.pool += scratch;
  return std::u32string_view(memo.pool).substr(e.*at, e.*size);
}

// The code points of UTF-16 text, each lone surrogate as U+FFFD, into `points`.
void CodePoints(std::u16string_view text, std::u32string& points) {
  points.clear();
  points.reserve(text.size());
  for (const char16_t *at = text.data(), *end = at + text.size(); at < end;) {
    points.push_back(typs::utf16::Decode(at, end));
  }
}

// Appends characters to a folded text and gives each its class to word breaks as it comes, so
// that each character's traits are looked up once.
class ClassifyingWriter {
 public:
  explicit ClassifyingWriter(FoldedText& out) : out_(out) {
    out_.text.clear();
    out_.source.clear();
    out_.classes.clear();
    out_.mask = 0;
  }

  void Add(char32_t c, uint8_t traits, uint32_t source) {
    const uint8_t wordClass = ClassOf(traits);
    out_.text.push_back(c);
    out_.source.push_back(source);
    out_.classes.push_back(wordClass);
    if (wordClass != kGap) out_.mask |= MaskBit(c);
  }

 private:
  uint8_t ClassOf(uint8_t traits) {
    const bool mark = (traits & kMark) != 0;
    const bool unspacedBefore = previousUnspaced_;
    previousUnspaced_ = (traits & kUnspaced) != 0;
    if (!((traits & kLetterOrDigit) != 0 || (mark && inWord_))) {
      inWord_ = false;
      return kGap;
    }
    const bool unspaced = (traits & kUnspaced) != 0;
    const bool start = !inWord_ || (unspaced && !mark) || (unspacedBefore && !mark);
    inWord_ = true;
    return start ? kWordStart : kWordChar;
  }

  FoldedText& out_;
  bool inWord_ = false;
  bool previousUnspaced_ = false;
};

}  // namespace

FoldedText FoldText(std::u16string_view text, FoldingMemo* memo) {
  FoldedText folded;
  FoldText(text, memo, folded);
  return folded;
}

void FoldText(std::u16string_view text, FoldingMemo* memo, FoldedText& folded) {
  // Folded a character at a time, with the marks that follow it, so that each folded character
  // knows where it came from.
  std::u32string ownPoints;
  std::u32string ownSegment;
  std::u32string& points = memo != nullptr ? memo->points : ownPoints;
  std::u32string& segment = memo != nullptr ? memo->segment : ownSegment;
  CodePoints(text, points);
  ClassifyingWriter writer(folded);
  folded.text.reserve(points.size());
  folded.source.reserve(points.size());
  folded.classes.reserve(points.size());
  bool pendingBlank = false;
  const auto write = [&](char32_t c, uint8_t traits, uint32_t start) {
    if ((traits & kSpace) != 0) {
      pendingBlank = !folded.text.empty();
      return;
    }
    if (pendingBlank) {
      writer.Add(U' ', kSpace, start);
      pendingBlank = false;
    }
    writer.Add(c, traits, start);
  };
  uint32_t unit = 0;  // UTF-16 index of points[i]
  for (size_t i = 0; i < points.size();) {
    const uint32_t start = unit;
    // An ASCII character that no mark follows, the most common of all, is lowered in place.
    if (points[i] < 0x80 && (i + 1 == points.size() || points[i + 1] < 0x80)) {
      const char32_t c = points[i];
      const char32_t lowered = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
      write(lowered, AsciiTraits(lowered), start);
      ++unit;
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < points.size() && (TraitsOf(points[end], memo) & kMark) != 0) ++end;
    for (size_t k = i; k < end; ++k) unit += points[k] > 0xFFFF ? 2 : 1;
    std::u32string_view chars;
    char32_t lowered;
    if (end == i + 1 && points[i] < 0x80) {
      const char32_t c = points[i];
      lowered = c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
      chars = std::u32string_view(&lowered, 1);
    } else if (memo != nullptr && end == i + 1) {
      chars = Remembered(*memo, points[i], kFoldedKnown, &FoldingMemo::Entry::folded,
                         &FoldingMemo::Entry::foldedSize, segment, [&](std::u32string& out) {
                           FoldSegment(std::u32string_view(&points[i], 1), out);
                         });
    } else {
      segment.clear();
      FoldSegment(std::u32string_view(&points[i], end - i), segment);
      chars = segment;
    }
    i = end;
    for (char32_t c : chars) write(c, TraitsOf(c, memo), start);
  }
}

FoldedText StripAccents(const FoldedText& folded, FoldingMemo* memo) {
  FoldedText stripped;
  StripAccents(folded, memo, stripped);
  return stripped;
}

void StripAccents(const FoldedText& folded, FoldingMemo* memo, FoldedText& stripped) {
  ClassifyingWriter writer(stripped);
  stripped.text.reserve(folded.text.size());
  stripped.source.reserve(folded.text.size());
  stripped.classes.reserve(folded.text.size());
  std::u32string ownScratch;
  std::u32string& unmemoized = memo != nullptr ? memo->segment : ownScratch;
  for (size_t i = 0; i < folded.text.size(); ++i) {
    const char32_t c = folded.text[i];
    if (c < 0x80) {
      writer.Add(c, AsciiTraits(c), folded.source[i]);
      continue;
    }
    // Letters that carry their stroke in the letter itself, where decomposition leaves them be.
    char32_t plain = 0;
    switch (c) {
      case U'ø':
        plain = U'o';
        break;
      case U'ł':
        plain = U'l';
        break;
      case U'đ':
        plain = U'd';
        break;
      case U'ħ':
        plain = U'h';
        break;
      case U'ı':
        plain = U'i';
        break;
      default:
        break;
    }
    if (plain != 0) {
      writer.Add(plain, AsciiTraits(plain), folded.source[i]);
      continue;
    }
    std::u32string_view kept;
    if (memo != nullptr) {
      kept = Remembered(*memo, c, kStrippedKnown, &FoldingMemo::Entry::stripped,
                        &FoldingMemo::Entry::strippedSize, unmemoized,
                        [&](std::u32string& out) { StripLetter(c, memo, out); });
    } else {
      unmemoized.clear();
      StripLetter(c, memo, unmemoized);
      kept = unmemoized;
    }
    for (char32_t part : kept) writer.Add(part, TraitsOf(part, memo), folded.source[i]);
  }
}

}  // namespace tyrt
