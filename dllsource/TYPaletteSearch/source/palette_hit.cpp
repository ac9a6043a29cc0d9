#include "palette_hit.h"

namespace typs {

SearchHit* MakePaletteHit(const PaletteInfo* info) {
  if (info->title == nullptr) return nullptr;
  SearchHit* hit = KRSearch_NewHit();
  if (hit == nullptr) return nullptr;
  // The hit copies every value: the host refills this record with the next entry.
  hit->SetScore(info->relevance);
  hit->SetAttribute(u"Domain", u"Palette");
  hit->SetAttribute(u"Location", info->location);
  hit->SetAttribute(u"Category", info->category);
  hit->SetAttribute(u"Title", info->title);
  hit->SetAttribute(u"IsDuplicateName", info->isDuplicateName);
  return hit;
}

}  // namespace typs
