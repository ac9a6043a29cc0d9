// The catalog in use, shared by every search, and the ways to replace it.
#ifndef HOSTRUNTIME_CATALOG_STORE_H
#define HOSTRUNTIME_CATALOG_STORE_H

#include <cstddef>
#include <memory>
#include <string>

#include "catalog.h"
#include "catalog_file.h"

namespace tyrt {

// The catalog in use. A search keeps the snapshot it took for as long as it needs it; a
// replacement never changes a snapshot already taken.
std::shared_ptr<const Catalog> CurrentCatalog();

// The built-in catalog, read once from the catalog file embedded at build time.
std::shared_ptr<const Catalog> DefaultCatalog();

void UseCatalog(std::shared_ptr<const Catalog> catalog);

// Puts `catalog` in use only while `expected` is the catalog in use, in one step; returns
// whether it did.
bool UseCatalogInsteadOf(const Catalog* expected, std::shared_ptr<const Catalog> catalog);

// Reads the catalog file at `path`: the catalog, or the error "<path>:<line>: <reason>".
struct LoadResult {
  std::shared_ptr<const Catalog> catalog;  // null when refused
  std::string error;
};
LoadResult LoadCatalogFile(const char* path);

}  // namespace tyrt

#endif  // HOSTRUNTIME_CATALOG_STORE_H
