// Wraps one host palette entry as a search-client hit.
#ifndef TYPALETTESEARCH_PALETTE_HIT_H
#define TYPALETTESEARCH_PALETTE_HIT_H

#include "KRSearchClient.h"
#include "host_functions.h"

namespace typs {

// A new hit with the entry's relevance as its score and the attributes Domain ("Palette"),
// Location, Category, Title and IsDuplicateName, in that order; null when the entry has no
// title or the client cannot make the hit whole (it then frees what it made, through
// `discarded` when given: a list kept for that, emptied again at once). `info` must not be null
// and is only read. MakeTitledPaletteHit: the same for an entry known to have a title.
SearchHit* MakeTitledPaletteHit(const PaletteInfo* info, SearchHitList* discarded = nullptr);
// Inline, as the fetch loop asks it of every entry.
inline SearchHit* MakePaletteHit(const PaletteInfo* info, SearchHitList* discarded = nullptr) {
  return info->title == nullptr ? nullptr : MakeTitledPaletteHit(info, discarded);
}

}  // namespace typs

#endif  // TYPALETTESEARCH_PALETTE_HIT_H
