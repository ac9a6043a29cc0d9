// A palette catalog: the immutable list of entries that searches run over.
#ifndef HOSTRUNTIME_CATALOG_H
#define HOSTRUNTIME_CATALOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "folded_text.h"

namespace tyrt {

enum class EntryKind : int32_t { kControl = 0, kFunction = 1 };

struct CatalogEntry {
  EntryKind kind = EntryKind::kControl;
  // What a search hands out, NUL-terminated UTF-16.
  std::u16string title;
  std::u16string location;
  std::u16string category;
  // What a search matches against.
  FoldedText foldedTitle;
  std::vector<FoldedText> foldedKeywords;
  // The category is one the catalog marks hidden.
  bool hidden = false;
  // Entries of the same kind and title share a group: they are namesakes in other locations.
  uint32_t group = 0;
};

struct Catalog {
  std::vector<CatalogEntry> entries;  // in catalog order
  // Per group, how many entries it has.
  std::vector<uint32_t> groupSizes;
};

// Why a catalog text was refused: the line (1-based; 0 for the file as a whole) and the reason.
struct CatalogError {
  size_t line = 0;
  std::string reason;
};

// The longest line a catalog may have, in bytes, without its line break.
inline constexpr size_t kMaxCatalogLineBytes = 4096;

// Reads a catalog from the UTF-8 text of a catalog file.
std::variant<Catalog, CatalogError> ParseCatalog(std::string_view text);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_H
