/*
 * Turns hit-list XML into PaletteHit values and derives a hit's kind from its location.
 * ReadHitBatch gives the client's reader a callback and a Reading on its own stack; the callback
 * appends one hit per call. A failure inside the callback travels back as a flag and becomes an
 * exception again in ReadHitBatch.
 */
#include "palette_hit.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace desktop_palette {
namespace {

PaletteHit MakeHit(double score, size_t count, const char* const* names,
                   const char* const* values) {
  PaletteHit hit;
  hit.score = score;
  for (size_t i = 0; i < count; ++i) {
    const char* name = names[i];
    // A null value becomes an empty string. Unknown names are ignored below, and a repeated name
    // keeps its last value.
    const QString value = QString::fromUtf8(values[i] != nullptr ? values[i] : "");
    if (std::strcmp(name, "Title") == 0) {
      hit.title = value;
    } else if (std::strcmp(name, "Location") == 0) {
      hit.location = value;
    } else if (std::strcmp(name, "Category") == 0) {
      hit.category = value;
    } else if (std::strcmp(name, "IsDuplicateName") == 0) {
      hit.duplicateName = value == QLatin1String("true");
    }
  }
  return hit;
}

struct Reading {
  HitBatch hits;
  bool outOfMemory = false;
};

// Called by the client, so no exception may leave it.
void AddHit(void* context, double score, size_t count, const char* const* names,
            const char* const* values) noexcept {
  auto* reading = static_cast<Reading*>(context);
  // After one failure the batch will be discarded, so later hits are skipped.
  if (reading->outOfMemory) return;
  try {
    reading->hits.append(MakeHit(score, count, names, values));
  } catch (...) {
    reading->outOfMemory = true;
  }
}

}  // namespace

EntryKind PaletteHit::kind() const {
  const qsizetype slash = location.indexOf(u'/');
  // Takes the part before the first slash, or the whole location without one: "Functions/Math"
  // gives "Functions". The comparison is case-sensitive, and an empty location is kOther.
  const QStringView top = QStringView(location).left(slash < 0 ? location.size() : slash);
  if (top == u"Controls") return EntryKind::kControl;
  if (top == u"Functions") return EntryKind::kFunction;
  return EntryKind::kOther;
}

HitBatch ReadHitBatch(const HostModules& modules, const char* xml) {
  Reading reading;
  if (xml == nullptr) return reading.hits;
  if (modules.readHitListXML(xml, &AddHit, &reading) != 0) {
    throw std::runtime_error("unreadable hit list from the library");
  }
  if (reading.outOfMemory) throw std::bad_alloc();
  // A member of a local is not moved implicitly on return, hence the explicit move.
  return std::move(reading.hits);
}

}  // namespace desktop_palette
