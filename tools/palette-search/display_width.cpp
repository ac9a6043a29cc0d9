/*
 * Adds up wcwidth over the code points of a text while the calling thread is switched to a UTF-8
 * locale, which is looked up once and then shared. If no such locale can be made, the count of
 * code points stands in.
 */
#include "display_width.h"

#include <locale.h>
#include <wchar.h>

#include "lenient_utf8.h"

namespace palette_search {
namespace {

// Created once and never freed: it serves every thread until the process ends.
locale_t Utf8Locale() {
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
  if (utf8 == static_cast<locale_t>(nullptr)) return CodePointCount(text);
  const locale_t previous = uselocale(utf8);
  size_t width = 0;
  for (size_t pos = 0; pos < text.size();) {
    const int columns = wcwidth(static_cast<wchar_t>(DecodeUtf8(text, pos)));
    // A negative result must not reach the cast: -1 as size_t would wrap around and take one
    // column off the sum.
    width += columns < 0 ? 1 : static_cast<size_t>(columns);
  }
  uselocale(previous);
  return width;
}

}  // namespace palette_search
