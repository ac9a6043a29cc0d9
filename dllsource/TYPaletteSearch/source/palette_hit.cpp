#include "palette_hit.h"

namespace typs {
namespace {

// The interface has no release for a hit outside a list: a list takes it over (also when it
// cannot hold it) and is emptied, or a list of its own goes with it. When no list was given and
// none can be made, the hit stays allocated; nothing else can free it.
void DiscardHit(SearchHit* hit, SearchHitList* discarded) {
  if (discarded != nullptr) {
    discarded->Add(hit);
    discarded->Clear();
    return;
  }
  SearchHitList* scratch = KRSearch_NewHitList();
  if (scratch == nullptr) return;
  scratch->Add(hit);
  KRSearch_ReleaseHitList(scratch);
}

}  // namespace

SearchHit* MakeTitledPaletteHit(const PaletteInfo* info, SearchHitList* discarded) {
  SearchHit* hit = KRSearch_NewHit();
  if (hit == nullptr) return nullptr;
  // The hit copies every value: the host refills this record with the next entry. A value the
  // client could not keep makes the hit incomplete, and an incomplete hit is never delivered.
  const bool whole = hit->SetScore(info->relevance) == 0 &&
                     hit->SetAttribute(u"Domain", u"Palette") == 0 &&
                     hit->SetAttribute(u"Location", info->location) == 0 &&
                     hit->SetAttribute(u"Category", info->category) == 0 &&
                     hit->SetAttribute(u"Title", info->title) == 0 &&
                     hit->SetAttribute(u"IsDuplicateName", info->isDuplicateName) == 0;
  if (!whole) {
    DiscardHit(hit, discarded);
    return nullptr;
  }
  return hit;
}

}  // namespace typs
