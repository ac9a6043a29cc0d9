#include "catalog_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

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

// Reads the file a block at a time and hands its lines to `builder`, so that the file's bytes
// are never all in memory at once. On failure, returns the line and the reason.
std::variant<std::unique_ptr<Catalog>, CatalogError> ReadFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CatalogError{0, "cannot open: " + ErrnoText(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return CatalogError{0, "cannot read: " + ErrnoText(errno)};
  if (S_ISDIR(info.st_mode)) return CatalogError{0, "is a directory"};
  const std::string tooLarge =
      "file larger than " + std::to_string(kMaxCatalogFileBytes) + " bytes";
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxCatalogFileBytes) {
    return CatalogError{0, tooLarge};
  }
  CatalogBuilder builder(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0);
  // A block, and after it room for the unfinished line carried over from the block before.
  constexpr size_t kBlockBytes = size_t{1} << 20;
  // Longer than any line may be, with a byte order mark and a CR.
  constexpr size_t kOverlongBytes = kMaxCatalogLineBytes + 8;
  std::vector<char> buffer(kBlockBytes + kOverlongBytes + 1);
  size_t held = 0;  // bytes of an unfinished line at the buffer's start
  size_t total = 0;
  // After a refused line the rest is still read: a file that cannot be read, or is too large,
  // is refused as a whole (line 0) before any of its lines.
  const auto drain = [&]() -> std::optional<CatalogError> {
    while (true) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return CatalogError{0, "cannot read: " + ErrnoText(errno)};
      if (n == 0) return std::nullopt;
      total += static_cast<size_t>(n);
      if (total > kMaxCatalogFileBytes) return CatalogError{0, tooLarge};
    }
  };
  while (true) {
    const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CatalogError{0, "cannot read: " + ErrnoText(errno)};
    }
    total += static_cast<size_t>(n);
    // A file that grows while it is read, or a pipe, is bounded here.
    if (total > kMaxCatalogFileBytes) return CatalogError{0, tooLarge};
    const size_t end = held + static_cast<size_t>(n);
    size_t begin = 0;
    while (const void* newline = std::memchr(buffer.data() + begin, '\n', end - begin)) {
      const size_t length =
          static_cast<size_t>(static_cast<const char*>(newline) - buffer.data()) - begin;
      std::string reason = builder.AddLine(std::string_view(buffer.data() + begin, length));
      if (!reason.empty()) {
        if (std::optional<CatalogError> whole = drain()) return std::move(*whole);
        return builder.Finish(CatalogError{builder.lineNumber(), std::move(reason)});
      }
      begin += length + 1;
    }
    held = end - begin;
    if (n == 0 || held > kOverlongBytes) {
      // The last line, without a line break; or the start of a line that is too long, which
      // the builder refuses.
      if (held > 0) {
        const size_t length = std::min(held, kOverlongBytes);
        std::string reason = builder.AddLine(std::string_view(buffer.data() + begin, length));
        if (!reason.empty()) {
          if (n > 0) {
            if (std::optional<CatalogError> whole = drain()) return std::move(*whole);
          }
          return builder.Finish(CatalogError{builder.lineNumber(), std::move(reason)});
        }
      }
      return builder.Finish();
    }
    std::memmove(buffer.data(), buffer.data() + begin, held);
  }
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
  auto read = ReadFile(path);
  if (auto* error = std::get_if<CatalogError>(&read)) {
    return {nullptr, name + ":" + std::to_string(error->line) + ": " + error->reason};
  }
  return {std::shared_ptr<const Catalog>(std::move(std::get<std::unique_ptr<Catalog>>(read))), {}};
}

}  // namespace tyrt
