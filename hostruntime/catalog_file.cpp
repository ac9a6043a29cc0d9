#include "catalog_file.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "file_ranges.h"
#include "page_memory.h"
#include "parallel_for.h"

namespace tyrt {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A block, and after it room for the unfinished line carried over from the block before.
constexpr size_t kBlockBytes = size_t{1} << 18;
// Longer than any line may be, with a byte order mark and a CR.
constexpr size_t kOverlongBytes = kMaxCatalogLineBytes + 8;

// Reads the lines of one range of the file, those that start in it, a block at a time, so that
// the file's bytes are never all in memory at once, and hands them to `builder` as the part of
// the range's number. The range that ends the file reads on to its end, wherever that is; other
// ranges read past their end only to finish their last line. A range's end may move closer while
// it is read (another thread takes its second half), never into bytes already claimed. Returns
// an error that refuses the whole file (line 0).
std::optional<CatalogError> ReadRange(int fd, bool seekable, CatalogBuilder& builder,
                                      FileRanges& ranges, FileRanges::Range range,
                                      std::vector<char, ArrayAllocator<char>>& buffer) {
  // `buffer` holds a block and the room after it, kBlockBytes + kOverlongBytes + 1 bytes.
  const size_t part = range.index;
  // A range after the first starts with the end of its predecessor's last line: from the byte
  // before its beginning up to a line break, skipped.
  uint64_t offset = range.begin == 0 ? 0 : range.begin - 1;
  bool skipping = range.begin > 0;
  uint64_t heldAt = offset;  // the file offset of buffer[0]
  size_t held = 0;           // bytes of an unfinished line at the buffer's start
  uint64_t expectedEnd = range.begin;
  while (true) {
    const size_t room = buffer.size() - held;
    const FileRanges::Bound bound = ranges.Claim(part, offset + room);
    if (bound.stop) return std::nullopt;  // after a refused line: dropped with the file
    // The part reserves room for its share as it now stands: a range split while it is read
    // would otherwise take huge pages for entries and titles that another part now holds.
    if (bound.end != expectedEnd) {
      expectedEnd = bound.end;
      builder.ExpectPartBytes(part, static_cast<size_t>(bound.end - range.begin));
    }
    const ssize_t n = seekable ? ::pread(fd, buffer.data() + held, room, static_cast<off_t>(offset))
                               : ::read(fd, buffer.data() + held, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CatalogError{0, "cannot read: " + ErrnoText(errno)};
    }
    offset += static_cast<uint64_t>(n);
    // A file that grows while it is read, or a pipe, is bounded here.
    if (bound.last && offset > kMaxCatalogFileBytes) {
      return CatalogError{0, "file larger than " + std::to_string(kMaxCatalogFileBytes) + " bytes"};
    }
    const size_t filled = held + static_cast<size_t>(n);
    size_t start = 0;
    while (const void* found = std::memchr(buffer.data() + start, '\n', filled - start)) {
      const size_t length =
          static_cast<size_t>(static_cast<const char*>(found) - buffer.data()) - start;
      if (skipping) {
        skipping = false;
      } else {
        if (!bound.last && heldAt + start >= bound.end) return std::nullopt;  // the next range's
        if (!builder.AddLine(part, std::string_view(buffer.data() + start, length)).empty()) {
          ranges.Refuse(heldAt + start);  // no reader needs the bytes after this line
          return std::nullopt;
        }
      }
      start += length + 1;
    }
    held = filled - start;
    const bool atEnd = n == 0;
    if (atEnd || held > kOverlongBytes) {
      if (skipping) {
        if (atEnd) return std::nullopt;
        held = 0;  // still inside the predecessor's line
        heldAt = offset;
        continue;
      }
      if (held > 0 && (bound.last || heldAt + start < bound.end)) {
        // The last line, without a line break; or the start of one that is too long, which the
        // builder refuses.
        if (!builder
                 .AddLine(part,
                          std::string_view(buffer.data() + start, std::min(held, kOverlongBytes)))
                 .empty()) {
          ranges.Refuse(heldAt + start);
        }
      }
      return std::nullopt;
    }
    std::memmove(buffer.data(), buffer.data() + start, held);
    heldAt += start;
  }
}

}  // namespace

std::variant<std::unique_ptr<Catalog>, CatalogError> ReadCatalogFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CatalogError{0, "cannot open: " + ErrnoText(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return CatalogError{0, "cannot read: " + ErrnoText(errno)};
  if (S_ISDIR(info.st_mode)) return CatalogError{0, "is a directory"};
  const bool regular = S_ISREG(info.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(info.st_size) : 0;
  if (size > kMaxCatalogFileBytes) {
    return CatalogError{0, "file larger than " + std::to_string(kMaxCatalogFileBytes) + " bytes"};
  }
  // A thread per megabyte or more; fewer bytes are read faster than threads start.
  constexpr uint64_t kMinThreadBytes = uint64_t{1} << 20;
  const size_t threads = regular
                             ? static_cast<size_t>(std::clamp<uint64_t>(
                                   size / kMinThreadBytes, 1, std::min(UsableCpus(), kMaxThreads)))
                             : 1;
  // A thread that is done takes half of what another has left, while that is 256 KiB or more:
  // the half, 2,000 lines or more, takes longer to read than a part of its own costs. Up to four
  // parts a thread in all.
  constexpr uint64_t kLeastSplitBytes = uint64_t{1} << 18;
  const size_t mostRanges = threads == 1 ? 1 : 4 * threads;
  FileRanges ranges(size, threads, mostRanges, kLeastSplitBytes);
  CatalogBuilder builder(mostRanges, static_cast<size_t>(size));
  std::vector<std::optional<CatalogError>> failures(mostRanges);
  ForEachInParallel(
      threads, static_cast<unsigned>(threads),
      [&](size_t t) {
        // For each range in turn; a large block, kept out of malloc (large_blocks.h).
        std::vector<char, ArrayAllocator<char>> buffer(kBlockBytes + kOverlongBytes + 1);
        for (std::optional<FileRanges::Range> range = ranges.First(t); range;
             range = ranges.Split()) {
          failures[range->index] = ReadRange(fd, regular, builder, ranges, *range, buffer);
          if (failures[range->index]) {
            ranges.Stop();  // the file is refused whatever the other ranges hold
            return;
          }
          // What is left of a range that refused a line is not read by anyone.
          if (builder.Refused(range->index)) ranges.Done(range->index);
        }
      },
      Placement::kCpuEach);
  const std::vector<size_t> order = ranges.FileOrder();
  for (const size_t range : order) {
    if (failures[range]) return std::move(*failures[range]);
  }
  builder.ArrangeParts(order);
  auto catalog = builder.Finish();
  // The reading's scratch space is freed but kept by the allocator: give it back, so that a
  // search over the catalog does not find the process larger by it.
  ::malloc_trim(0);
  return catalog;
}

}  // namespace tyrt
