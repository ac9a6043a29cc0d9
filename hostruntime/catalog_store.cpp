#include "catalog_store.h"

#include <mutex>
#include <utility>

#include "catalog_file.h"
#include "default_catalog_data.h"

namespace tyrt {
namespace {

// The store outlives every static destructor: searches may still run while the process exits.
struct Store {
  std::mutex lock;
  // Null until a catalog is put in use: the built-in one is then in use, and is built only
  // when asked for, so that a host that loads its own file never parses it.
  std::shared_ptr<const Catalog> current;
};

Store& TheStore() {
  static Store* const store = new Store;
  return *store;
}

}  // namespace

std::shared_ptr<const Catalog> DefaultCatalog() {
  // Parsed once; a catalog that the tests would refuse cannot be built into the library, but
  // should it ever be, searches run over an empty catalog rather than fail.
  static const auto* const catalog = [] {
    auto parsed = ParseCatalog(
        std::string_view(reinterpret_cast<const char*>(kDefaultCatalogBytes), kDefaultCatalogSize));
    Catalog* built = std::holds_alternative<std::unique_ptr<Catalog>>(parsed)
                         ? std::get<std::unique_ptr<Catalog>>(parsed).release()
                         : std::get<std::unique_ptr<Catalog>>(CatalogBuilder().Finish()).release();
    return new std::shared_ptr<const Catalog>(built);
  }();
  return *catalog;
}

std::shared_ptr<const Catalog> CurrentCatalog() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.current != nullptr ? store.current : DefaultCatalog();
}

void UseCatalog(std::shared_ptr<const Catalog> catalog) {
  Store& store = TheStore();
  std::shared_ptr<const Catalog> previous;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    previous = std::exchange(store.current, std::move(catalog));
  }
  // The previous catalog, when this was its last user, is freed here, outside the lock.
}

bool UseCatalogInsteadOf(const Catalog* expected, std::shared_ptr<const Catalog> catalog) {
  Store& store = TheStore();
  std::shared_ptr<const Catalog> previous;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    if (store.current.get() != expected) return false;
    previous = std::exchange(store.current, std::move(catalog));
  }
  return true;
}

LoadResult LoadCatalogFile(const char* path) {
  const std::string name = path != nullptr ? path : "(null)";
  if (path == nullptr) return {nullptr, name + ":0: no path given"};
  auto read = ReadCatalogFile(path);
  if (auto* error = std::get_if<CatalogError>(&read)) {
    return {nullptr, name + ":" + std::to_string(error->line) + ": " + error->reason};
  }
  return {std::shared_ptr<const Catalog>(std::move(std::get<std::unique_ptr<Catalog>>(read))), {}};
}

}  // namespace tyrt
