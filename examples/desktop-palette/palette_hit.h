// One hit as the palette shows it, read from the hit-list XML of a batch.
#ifndef EXAMPLES_DESKTOP_PALETTE_PALETTE_HIT_H
#define EXAMPLES_DESKTOP_PALETTE_PALETTE_HIT_H

#include <QMetaType>
#include <QString>
#include <QVector>

#include "host_modules.h"

namespace desktop_palette {

enum class EntryKind { kControl, kFunction, kOther };

struct PaletteHit {
  double score = 0;
  QString title;
  QString location;
  QString category;
  bool duplicateName = false;  // the same title is found in another location too

  // A hit carries no kind of its own; the palettes keep controls under "Controls/..." and
  // functions under "Functions/...", so the location's first segment tells. kOther otherwise.
  EntryKind kind() const;
};

using HitBatch = QVector<PaletteHit>;

// The hits of one batch's XML, in its order; empty for a null XML (the final delivery of a
// search that had no hits left). Throws std::runtime_error with the client's reason for XML
// that the client refuses. Runs on any thread.
HitBatch ReadHitBatch(const HostModules& modules, const char* xml);

}  // namespace desktop_palette

Q_DECLARE_METATYPE(desktop_palette::PaletteHit)

#endif  // EXAMPLES_DESKTOP_PALETTE_PALETTE_HIT_H
