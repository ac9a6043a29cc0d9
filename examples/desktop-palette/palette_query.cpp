#include "palette_query.h"

#include "utf8/xml_char.h"

namespace desktop_palette {
namespace {

struct CharacterReference {
  char32_t character;
  const char16_t* text;
};
// The markup characters, and tab, LF and CR, which XML would otherwise normalise.
constexpr CharacterReference kReferences[] = {
    {U'&', u"&amp;"}, {U'<', u"&lt;"},   {U'>', u"&gt;"},
    {U'\t', u"&#9;"}, {U'\n', u"&#10;"}, {U'\r', u"&#13;"},
};

// `text` as XML character data, keeping tab, LF and CR (which XML would otherwise normalise)
// and leaving out what XML cannot carry at all, a lone surrogate included.
QString EscapedTerm(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    } else if (QChar::isSurrogate(c)) {
      continue;
    }
    if (!typs::xml::IsXmlChar(c)) continue;
    const char16_t* reference = nullptr;
    for (const CharacterReference& r : kReferences) {
      if (r.character == c) reference = r.text;
    }
    if (reference != nullptr) {
      escaped += reference;
    } else {
      escaped += QString::fromUcs4(&c, 1);
    }
  }
  return escaped;
}

}  // namespace

std::string PaletteQueryXml(const QString& text) {
  QString xml = QStringLiteral(
      "<query optionA=\"false\" optionB=\"false\"><domain name=\"Palette\"/>"
      "<kind>ControlAndFunction</kind><terms><term>");
  xml += EscapedTerm(text);
  xml += u"</term></terms></query>";
  return xml.toStdString();
}

}  // namespace desktop_palette
