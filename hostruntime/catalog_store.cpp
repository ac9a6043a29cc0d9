#include "catalog_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "default_catalog_data.h"

namespace tyrt {
namespace {

// The store outlives every static destructor: searches may still run while the process exits.
struct Store {
  std::mutex lock;
  std::shared_ptr<const Catalog> current;
};

Store& TheStore() {
  static Store* const store = [] {
    auto* s = new Store;
    s->current = DefaultCatalog();
    return s;
  }();
  return *store;
}

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Reads the whole file into `bytes`; on failure, returns the reason (for line 0).
std::optional<std::string> ReadFile(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open: " + ErrnoText(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "cannot read: " + ErrnoText(errno);
  if (S_ISDIR(info.st_mode)) return "is a directory";
  const std::string tooLarge =
      "file larger than " + std::to_string(kMaxCatalogFileBytes) + " bytes";
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxCatalogFileBytes) {
    return tooLarge;
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "cannot read: " + ErrnoText(errno);
    }
    if (n == 0) return std::nullopt;
    // A file that grows while it is read, or a pipe, is bounded here.
    if (bytes.size() + static_cast<size_t>(n) > kMaxCatalogFileBytes) return tooLarge;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::shared_ptr<const Catalog> DefaultCatalog() {
  // Parsed once; a catalog that the tests would refuse cannot be built into the library, but
  // should it ever be, searches run over an empty catalog rather than fail.
  static const auto* const catalog = [] {
    auto parsed = ParseCatalog(std::string_view(
        reinterpret_cast<const char*>(kDefaultCatalogBytes), kDefaultCatalogSize));
    Catalog* built = std::holds_alternative<Catalog>(parsed)
                         ? new Catalog(std::move(std::get<Catalog>(parsed)))
                         : new Catalog;
    return new std::shared_ptr<const Catalog>(built);
  }();
  return *catalog;
}

std::shared_ptr<const Catalog> CurrentCatalog() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.current;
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

LoadResult LoadCatalogFile(const char* path) {
  const std::string name = path != nullptr ? path : "(null)";
  if (path == nullptr) return {nullptr, name + ":0: no path given"};
  std::string bytes;
  if (std::optional<std::string> reason = ReadFile(path, bytes)) {
    return {nullptr, name + ":0: " + *reason};
  }
  auto parsed = ParseCatalog(bytes);
  if (auto* error = std::get_if<CatalogError>(&parsed)) {
    return {nullptr, name + ":" + std::to_string(error->line) + ": " + error->reason};
  }
  return {std::make_shared<const Catalog>(std::move(std::get<Catalog>(parsed))), {}};
}

}  // namespace tyrt
