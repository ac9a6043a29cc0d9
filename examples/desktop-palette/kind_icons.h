// The icon of each kind of entry, drawn in code so that the example needs no image files.
#ifndef EXAMPLES_DESKTOP_PALETTE_KIND_ICONS_H
#define EXAMPLES_DESKTOP_PALETTE_KIND_ICONS_H

#include <QIcon>

#include "palette_hit.h"

namespace desktop_palette {

// A square icon per kind: a slider for controls, an "f(x)" tile for functions, a plain dot for
// anything else. Each is drawn once, when the set is made (after the QApplication, on the GUI
// thread).
class KindIcons {
 public:
  KindIcons();
  const QIcon& icon(EntryKind kind) const;

 private:
  QIcon control_;
  QIcon function_;
  QIcon other_;
};

}  // namespace desktop_palette

#endif  // EXAMPLES_DESKTOP_PALETTE_KIND_ICONS_H
