// Wraps one host palette entry as a search-client hit.
#ifndef TYPALETTESEARCH_PALETTE_HIT_H
#define TYPALETTESEARCH_PALETTE_HIT_H

#include "KRSearchClient.h"
#include "host_functions.h"

namespace typs {

// A new hit with the entry's relevance as its score and the attributes Domain ("Palette"),
// Location, Category, Title and IsDuplicateName, in that order; null when the entry has no
// title or the client cannot make the hit whole (it then frees what it made). `info` must not
// be null and is only read.
SearchHit* MakePaletteHit(const PaletteInfo* info);

}  // namespace typs

#endif  // TYPALETTESEARCH_PALETTE_HIT_H
