#include "folded_text.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <iterator>

namespace tyrt {
namespace {

bool IsMark(char32_t c) {
  if (c < 0x80) return false;
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

bool IsLetterOrDigit(char32_t c) {
  if (c < 0x80) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  }
  return QChar::isLetterOrNumber(c);
}

bool IsSpace(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return QChar::isSpace(c);
}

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

void ClassifyWords(FoldedText& folded) {
  const std::u32string& s = folded.text;
  folded.classes.assign(s.size(), kGap);
  bool inWord = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    const bool mark = IsMark(c);
    if (!(IsLetterOrDigit(c) || (mark && inWord))) {
      inWord = false;
      continue;
    }
    const bool unspaced = IsUnspacedScript(c);
    if (!inWord || (unspaced && !mark) || (i > 0 && IsUnspacedScript(s[i - 1]) && !mark)) {
      folded.classes[i] = kWordStart;
    } else {
      folded.classes[i] = kWordChar;
    }
    inWord = true;
  }
}

}  // namespace

FoldedText FoldText(std::u16string_view text, FoldingMemo* memo) {
  // Folded a character at a time, with the marks that follow it, so that each folded character
  // knows where it came from.
  const QString source(reinterpret_cast<const QChar*>(text.data()),
                       static_cast<qsizetype>(text.size()));
  const std::u32string points = source.toStdU32String();
  FoldedText folded;
  bool pendingBlank = false;
  uint32_t unit = 0;  // UTF-16 index of points[i]
  std::u32string segment;
  for (size_t i = 0; i < points.size();) {
    const uint32_t start = unit;
    size_t end = i + 1;
    while (end < points.size() && IsMark(points[end])) ++end;
    for (size_t k = i; k < end; ++k) unit += points[k] > 0xFFFF ? 2 : 1;
    const bool ascii = end == i + 1 && points[i] < 0x80;
    segment.clear();
    if (ascii) {
      const char32_t c = points[i];
      segment.push_back(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
    } else {
      const auto fold = [&] {
        std::u32string out;
        const std::u32string normal = QString::fromStdU32String(points.substr(i, end - i))
                                          .normalized(QString::NormalizationForm_KC)
                                          .toCaseFolded()
                                          .toStdU32String();
        for (char32_t c : normal) AppendFolded(c, out);
        return out;
      };
      if (memo != nullptr && end == i + 1) {
        auto found = memo->folded.find(points[i]);
        if (found == memo->folded.end()) found = memo->folded.emplace(points[i], fold()).first;
        segment = found->second;
      } else {
        segment = fold();
      }
    }
    i = end;
    for (char32_t c : segment) {
      if (IsSpace(c)) {
        pendingBlank = !folded.text.empty();
        continue;
      }
      if (pendingBlank) {
        folded.text.push_back(U' ');
        folded.source.push_back(start);
        pendingBlank = false;
      }
      folded.text.push_back(c);
      folded.source.push_back(start);
    }
  }
  ClassifyWords(folded);
  return folded;
}

FoldedText StripAccents(const FoldedText& folded, FoldingMemo* memo) {
  FoldedText stripped;
  for (size_t i = 0; i < folded.text.size(); ++i) {
    const char32_t c = folded.text[i];
    if (c < 0x80) {
      stripped.text.push_back(c);
      stripped.source.push_back(folded.source[i]);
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
      stripped.text.push_back(plain);
      stripped.source.push_back(folded.source[i]);
      continue;
    }
    const auto strip = [](char32_t letter) {
      std::u32string kept;
      for (char32_t part : QString::fromStdU32String(std::u32string(1, letter))
                               .normalized(QString::NormalizationForm_D)
                               .toStdU32String()) {
        if (!IsMark(part)) kept.push_back(part);
      }
      return kept;
    };
    std::u32string unmemoized;
    const std::u32string* kept = &unmemoized;
    if (memo != nullptr) {
      auto found = memo->stripped.find(c);
      if (found == memo->stripped.end()) found = memo->stripped.emplace(c, strip(c)).first;
      kept = &found->second;
    } else {
      unmemoized = strip(c);
    }
    for (char32_t part : *kept) {
      stripped.text.push_back(part);
      stripped.source.push_back(folded.source[i]);
    }
  }
  ClassifyWords(stripped);
  return stripped;
}

std::vector<Word> WordsOf(const FoldedText& folded) {
  std::vector<Word> words;
  for (size_t i = 0; i < folded.classes.size(); ++i) {
    if (folded.classes[i] == kWordStart) {
      words.push_back({static_cast<uint32_t>(i), 1});
    } else if (folded.classes[i] == kWordChar && !words.empty()) {
      ++words.back().length;
    }
  }
  return words;
}

uint64_t LetterMask(const FoldedText& folded) {
  uint64_t mask = 0;
  for (size_t i = 0; i < folded.text.size(); ++i) {
    if (folded.classes[i] != kGap) mask |= MaskBit(folded.text[i]);
  }
  return mask;
}

}  // namespace tyrt
