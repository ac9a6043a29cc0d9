/*
 * Rewrites UTF-8 text one code point at a time, each either copied or replaced by a visible
 * escape. ReportMessage passes its sentence through SafeText, which asks NeedsEscape about each
 * character.
 */
#include "shared/safe_text.h"

#include <cstdio>

#include "utf8/utf8.h"

namespace palette_search {

bool NeedsEscape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
  // Printable ASCII and U+00A0 to U+00AC leave here, before the longer tests.
  if (c < 0xAD) return false;
  switch (c) {
    case 0x00AD:
    case 0x061C:
    case 0x180E:
    case 0x200B:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
    case 0xE0001:
      return true;
    default:
      break;
  }
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0020 && c <= 0xE007F);
}

void AppendVisibleEscape(char32_t c, std::string& out) {
  if (c == '\n') {
    out += "\\n";
    return;
  }
  if (c == '\t') {
    out += "\\t";
    return;
  }
  const char* format = c < 0xA0 ? "\\x%02X" : c <= 0xFFFF ? "\\u%04X" : "\\U%08X";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c));
  out += buffer;
}

std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = typs::utf8::DecodeLenient(text, pos);
    if (NeedsEscape(c)) {
      AppendVisibleEscape(c, out);
    } else {
      typs::utf8::Append(c, &out);
    }
  }
  return out;
}

void ReportMessage(std::string_view sentence) {
  // The sentence is an argument, not the format, so a percent sign in it prints as it is.
  std::fprintf(stderr, "palette-search: %s.\n", SafeText(sentence).c_str());
}

}  // namespace palette_search
