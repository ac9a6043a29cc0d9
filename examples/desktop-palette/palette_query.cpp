#include "palette_query.h"

namespace desktop_palette {
namespace {

// `text` as XML character data, keeping tab, LF and CR (which XML would otherwise normalise).
QString EscapedTerm(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      escaped += c;
      escaped += text[++i];
      continue;
    }
    const char16_t u = c.unicode();
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
    switch (u) {
      case u'&':
        escaped += u"&amp;";
        break;
      case u'<':
        escaped += u"&lt;";
        break;
      case u'>':
        escaped += u"&gt;";
        break;
      case u'\t':
        escaped += u"&#9;";
        break;
      case u'\n':
        escaped += u"&#10;";
        break;
      case u'\r':
        escaped += u"&#13;";
        break;
      default:
        if (u >= 0x20) escaped += c;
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
