#include "lines/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/tool_error.h"
#include "utf8/utf8.h"

namespace palette_search {
namespace {

using Clock = std::chrono::steady_clock;

// More lines are made searchable at most this often while input streams in, and at once when the
// input pauses: a slow producer's every line shows, a fast one's lines go in large steps.
constexpr auto kPublishEvery = std::chrono::milliseconds(25);
constexpr size_t kReadBytes = size_t{1} << 16;
// Published when this much is pending, whatever the time.
constexpr size_t kPublishBytes = size_t{8} << 20;
// The longest title the run-time keeps whole (TYRT_BeginLines).
constexpr size_t kMaxTitleBytes = 4096;

// Whether the hits carry `line` whole as their title: valid UTF-8, no control character but the
// tab (hit-list XML holds no other), no noncharacter U+FFFE or U+FFFF, and short enough to be
// the title whole.
bool CarriedWhole(std::string_view line) {
  if (line.size() > kMaxTitleBytes) return false;
  for (size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x80) {
      if (byte < 0x20 && byte != '\t') return false;
      ++i;
      continue;
    }
    const typs::utf8::Decoded d = typs::utf8::Decode(line, i);
    if (!d.ok() || d.code_point == 0xFFFE || d.code_point == 0xFFFF) return false;
    i += d.length;
  }
  return true;
}

}  // namespace

LineReader::LineReader(const HostRuntime& runtime, int fd, char separator, uint64_t maxLines,
                       std::function<void()> progress)
    : fd_(fd),
      separator_(separator),
      limit_(maxLines == 0 || maxLines > kRuntimeLineLimit ? kRuntimeLineLimit : maxLines),
      progress_(std::move(progress)) {
  const auto begin = runtime.beginLines;
  add_ = runtime.addLines;
  if (begin == nullptr || add_ == nullptr) {
    throw Failure(
        "the host run-time cannot search a list of lines (it has no TYRT_BeginLines or "
        "TYRT_AddLines); use a run-time that does, or name a catalog with --catalog");
  }
  if (begin(maxLines) != 0) {
    throw Failure("the host run-time has no memory for a list of lines; free some memory");
  }
  if (pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Failure(std::string("cannot make a pipe for reading the lines: ") + std::strerror(errno));
  }
  thread_ = std::thread([this] { Run(); });
}

LineReader::~LineReader() {
  if (write(stop_[1], "s", 1) < 0) {
    // The pipe is new and empty: this write cannot fail for want of room.
  }
  thread_.join();
  close(stop_[0]);
  close(stop_[1]);
}

LineProgress LineReader::Progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void LineReader::WaitForEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return state_.ended; });
}

std::optional<std::string> LineReader::Line(uint64_t number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = unlike_.find(number);
  if (found == unlike_.end()) return std::nullopt;
  return found->second;
}

void LineReader::Publish(size_t completeBytes) {
  if (completeBytes == 0) return;
  const std::string_view block(pending_.data(), completeBytes);
  // The entries as the run-time makes them: empty lines skipped, a CR before '\n' dropped. Only
  // the lines that the hits cannot carry as they are need keeping.
  std::vector<std::pair<uint64_t, std::string>> unlike;
  uint64_t entry = published_;
  for (size_t at = 0; at < block.size();) {
    size_t end = block.find(separator_, at);
    if (end == std::string_view::npos) end = block.size();
    size_t size = end - at;
    if (separator_ == '\n' && size > 0 && block[end - 1] == '\r') --size;
    if (size > 0) {
      ++entry;
      const std::string_view line = block.substr(at, size);
      if (!CarriedWhole(line)) unlike.emplace_back(entry, std::string(line));
    }
    at = end + 1;
  }
  int64_t entries = 0;
  const int32_t result = add_(block.data(), block.size(), separator_, &entries);
  pending_.erase(0, completeBytes);
  std::lock_guard<std::mutex> lock(mutex_);
  if (result < 0) {
    state_.problem = result == -2 ? "the host run-time ran out of memory for the lines; free some "
                                    "memory and try again"
                                  : "the host run-time refused the lines; the list of lines is no "
                                    "longer in use";
    state_.ended = true;
    return;
  }
  for (auto& [number, line] : unlike) {
    if (number <= static_cast<uint64_t>(entries)) unlike_.emplace(number, std::move(line));
  }
  published_ = static_cast<uint64_t>(entries);
  state_.lines = published_;
  if (result == 1) {
    state_.full = true;
    state_.ended = true;
  }
}

void LineReader::Run() {
  auto lastPublish = Clock::now();
  std::vector<char> buffer(kReadBytes);
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_.ended) break;
    }
    // Pending lines wait no longer than kPublishEvery; without any, the read waits for input.
    const auto due = lastPublish + kPublishEvery;
    const size_t complete =
        pending_.rfind(separator_) == std::string::npos ? 0 : pending_.rfind(separator_) + 1;
    int timeout = -1;
    if (complete > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if ((fds[1].revents & POLLIN) != 0) break;
    if (ready == 0 || (complete > 0 && (Clock::now() >= due || pending_.size() >= kPublishBytes))) {
      // The input paused (or the time is up): what is complete becomes searchable now.
      Publish(complete);
      lastPublish = Clock::now();
      if (progress_) progress_();
      if (ready == 0) continue;
    }
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // The end: a last line without its break is a line too.
      if (n < 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.problem =
            std::string("cannot read the lines from standard input: ") + std::strerror(errno);
      }
      if (!pending_.empty()) {
        if (pending_.back() != separator_) pending_ += separator_;
        Publish(pending_.size());
      }
      break;
    }
    pending_.append(buffer.data(), static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.ended = true;
  }
  ended_.notify_all();
  if (progress_) progress_();
}

}  // namespace palette_search
