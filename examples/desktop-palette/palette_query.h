// The query XML that the palette hands to the library for what the user typed.
#ifndef EXAMPLES_DESKTOP_PALETTE_PALETTE_QUERY_H
#define EXAMPLES_DESKTOP_PALETTE_PALETTE_QUERY_H

#include <QString>
#include <string>

namespace desktop_palette {

// Controls and functions whose titles match `text`, namesakes included (the palette shows each
// one's location), hidden categories left out. Characters that XML cannot carry (C0 controls
// other than tab, lone surrogates, U+FFFE, U+FFFF) are dropped rather than sent, since the
// client would refuse the whole query and no search would run.
std::string PaletteQueryXml(const QString& text);

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_PALETTE_QUERY_H
