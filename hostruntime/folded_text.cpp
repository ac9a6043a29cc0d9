#include "folded_text.h"

#include <QChar>
#include <QString>

namespace tyrt {

bool IsWordChar(char32_t c) { return QChar::isLetterOrNumber(c); }

FoldedText FoldText(std::u16string_view text) {
  const QString source(reinterpret_cast<const QChar*>(text.data()),
                       static_cast<qsizetype>(text.size()));
  FoldedText folded;
  folded.text =
      source.normalized(QString::NormalizationForm_KC).toCaseFolded().simplified().toStdU32String();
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
