// Reading a catalog file: a large regular file in ranges, read by several threads at once, a
// block at a time, so that the file's bytes are never all in memory at once.
#ifndef HOSTRUNTIME_CATALOG_FILE_H
#define HOSTRUNTIME_CATALOG_FILE_H

#include <cstddef>
#include <memory>
#include <variant>

#include "catalog.h"

namespace tyrt {

// Larger catalog files are refused before they are read. Loading takes time and memory in
// proportion to the file's size (about one and a half times its size at most).
inline constexpr size_t kMaxCatalogFileBytes = size_t{1} << 30;

// The catalog of the file at `path`, or the refused line (0 when the whole file is refused).
std::variant<std::unique_ptr<Catalog>, CatalogError> ReadCatalogFile(const char* path);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_FILE_H
