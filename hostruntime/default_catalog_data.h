// The built-in catalog file's bytes, generated at build time from default_catalog.txt.
#ifndef HOSTRUNTIME_DEFAULT_CATALOG_DATA_H
#define HOSTRUNTIME_DEFAULT_CATALOG_DATA_H

#include <cstddef>

namespace tyrt {

extern const unsigned char kDefaultCatalogBytes[];
extern const size_t kDefaultCatalogSize;

}  // namespace tyrt

#endif  // HOSTRUNTIME_DEFAULT_CATALOG_DATA_H
