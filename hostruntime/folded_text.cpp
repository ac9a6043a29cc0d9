#include "folded_text.h"

#include <QChar>
#include <QString>

namespace tyrt {
namespace {

bool IsMark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsWordChar(char32_t c) { return QChar::isLetterOrNumber(c); }

FoldedText FoldText(std::u16string_view text) {
  // Folded a character at a time, with the marks that follow it, so that each folded character
  // knows where it came from.
  const QString source(reinterpret_cast<const QChar*>(text.data()),
                       static_cast<qsizetype>(text.size()));
  const std::u32string points = source.toStdU32String();
  FoldedText folded;
  bool pendingBlank = false;
  uint32_t unit = 0;  // UTF-16 index of points[i]
  for (size_t i = 0; i < points.size();) {
    const uint32_t start = unit;
    size_t end = i + 1;
    while (end < points.size() && IsMark(points[end])) ++end;
    for (size_t k = i; k < end; ++k) unit += points[k] > 0xFFFF ? 2 : 1;
    const std::u32string segment = QString::fromStdU32String(points.substr(i, end - i))
                                       .normalized(QString::NormalizationForm_KC)
                                       .toCaseFolded()
                                       .toStdU32String();
    i = end;
    for (char32_t c : segment) {
      if (QChar::isSpace(c)) {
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
  const std::u32string& s = folded.text;
  for (size_t i = 0; i < s.size();) {
    if (!IsWordChar(s[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && IsWordChar(s[end])) ++end;
    folded.words.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end - i)});
    i = end;
  }
  return folded;
}

}  // namespace tyrt
