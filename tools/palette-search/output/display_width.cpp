/*
 * Measures text by giving the calling thread a UTF-8 locale, adding up wcwidth over the code
 * points and then restoring the thread's previous locale.
 */
#include "output/display_width.h"

#include <locale.h>
#include <wchar.h>

#include <iterator>

#include "utf8/utf8.h"

namespace palette_search {
namespace {

// Created once and never freed: it serves every thread until the process ends.
locale_t Utf8Locale() {
  // Takes the first of these names the machine has; the static makes the lookup run once, also
  // when several threads arrive together.
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      const locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (made != static_cast<locale_t>(nullptr)) return made;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  const locale_t utf8 = Utf8Locale();
  const typs::utf8::CodePoints codePoints(text);
  if (utf8 == static_cast<locale_t>(nullptr)) {
    return static_cast<size_t>(std::distance(codePoints.begin(), codePoints.end()));
  }
  // wcwidth follows the current locale, so the switch must precede the loop. An "e" with a
  // combining accent then gives 1 + 0 = 1.
  const locale_t previous = uselocale(utf8);
  size_t width = 0;
  for (const char32_t c : codePoints) {
    const int columns = wcwidth(static_cast<wchar_t>(c));
    width += columns < 0 ? 1 : static_cast<size_t>(columns);
  }
  uselocale(previous);
  return width;
}

}  // namespace palette_search
