// The byte ranges of a file that threads read at once, one range a thread at a time. A thread
// that is done takes the second half of what another has yet to read, so that a load ends when
// the threads end together, not with the slowest: the CPUs of a shared machine do not all run
// at one speed. Each range becomes a part of the catalog; ranges are numbered as they are made.
#ifndef HOSTRUNTIME_FILE_RANGES_H
#define HOSTRUNTIME_FILE_RANGES_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tyrt {

class FileRanges {
 public:
  // `size` bytes in `threads` ranges of about equal size, ranges 0 to threads - 1, and at most
  // `most` ranges in all. A range is split only while what is left of it to read is at least
  // `leastSplit` bytes.
  FileRanges(uint64_t size, size_t threads, size_t most, uint64_t leastSplit);

  struct Range {
    size_t index;
    uint64_t begin;
  };
  // What the reader of a range may read next: lines that start before `end`; the range that
  // ends the file reads on to its end, wherever that is. Once a line is refused, `end` is at
  // most that line's start; `stop`: the range begins after it, so nobody needs what it holds.
  struct Bound {
    uint64_t end;
    bool last;
    bool stop = false;
  };

  // Range `thread`, as the threads are first given them.
  Range First(size_t thread) const;
  // The reader of `range` is about to read the bytes up to `readTo`: no later split falls before
  // them. Returns the range's bound as it then stands.
  Bound Claim(size_t range, uint64_t readTo);
  // Splits the range with the most left to read that no one has claimed, and returns its second
  // half, now a range of its own whose reader the caller is; none when no range has enough left,
  // when every range there may be is made, or once Stop was called.
  std::optional<Range> Split();
  // The reader of `range` reads no more of it: what it left is not split off.
  void Done(size_t range);
  // No more splits: the load is refused anyway.
  void Stop();
  // A line that starts at file offset `at` was refused. The file is refused with the first
  // error in line order, which cannot come after it: the bytes after it are split off to
  // nobody, and the reader of a range that begins after it stops at its next Claim.
  void Refuse(uint64_t at);

  // The ranges made so far, in the order of their bytes in the file.
  std::vector<size_t> FileOrder() const;

 private:
  struct Slot {
    uint64_t begin;
    uint64_t end;
    uint64_t claimed;  // bytes up to here are being read or have been read
    bool last;
  };
  mutable std::mutex lock_;
  std::vector<Slot> slots_;
  size_t most_;
  uint64_t leastSplit_;
  bool stopped_ = false;
  uint64_t refusedAt_ = UINT64_MAX;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_FILE_RANGES_H
