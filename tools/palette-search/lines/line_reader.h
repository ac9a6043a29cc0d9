// A list of lines from standard input (or any descriptor), read on a thread of its own into the
// host run-time's list (TYRT_BeginLines, TYRT_AddLines) while the palette or the batch search
// runs, and kept byte for byte so that a chosen line is printed as it came.
#ifndef TOOLS_PALETTE_SEARCH_LINES_LINE_READER_H
#define TOOLS_PALETTE_SEARCH_LINES_LINE_READER_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shared/library_loader.h"

namespace palette_search {

// The run-time's own limit, which a larger --line-limit does not raise.
inline constexpr uint64_t kRuntimeLineLimit = 10'000'000;

// What has been read so far.
struct LineProgress {
  uint64_t lines = 0;   // entries in the run-time's list
  bool ended = false;   // the input ended, or reading stopped (full, or an error)
  bool full = false;    // the run-time's limit was reached; later lines were dropped
  std::string problem;  // a read error, as a sentence without the program name
};

class LineReader {
 public:
  // Starts reading `fd` into a list that `runtime` puts in use with TYRT_BeginLines(maxLines).
  // `separator` is '\n' or '\0'. `progress` runs on the reader's thread each time more lines are
  // searchable, and once at the end. Throws a failure when the run-time has no list functions or no
  // memory for the list.
  LineReader(const HostRuntime& runtime, int fd, char separator, uint64_t maxLines,
             std::function<void()> progress);
  // Stops reading (a producer still writing is left to its broken pipe) and waits for the thread.
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  LineProgress Progress() const;
  // Waits until the input ends.
  void WaitForEnd();
  // The bytes of the line whose entry has location `number` (from 1), without its line break
  // (and without the CR before it), when they differ from the entry's title as the hits carry
  // it (malformed UTF-8, control characters, a line longer than a title); null when they are
  // the title's. Only those lines are kept: the others come back whole in their hits.
  std::optional<std::string> Line(uint64_t number) const;
  // The limit in the message when the list is full.
  uint64_t limit() const { return limit_; }

 private:
  void Run();
  // Hands the complete lines of pending_ to the run-time and keeps their bytes.
  void Publish(size_t completeBytes);

  decltype(HostRuntime::addLines) add_ = nullptr;
  int fd_;
  char separator_;
  uint64_t limit_;
  std::function<void()> progress_;
  int stop_[2] = {-1, -1};
  std::string pending_;     // the reader's: bytes read, not yet published
  uint64_t published_ = 0;  // the reader's: entries in the list

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::map<uint64_t, std::string> unlike_;  // by entry number: lines unlike their titles
  LineProgress state_;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_LINES_LINE_READER_H
