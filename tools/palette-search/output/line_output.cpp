/*
 * Prints hits as bare lines, with LineOf choosing the text of each. LineSink does all the work
 * inside Accept, on the caller's thread. ParallelLineSink only queues a copy there: its reader
 * threads parse the lists, park the finished text in done_ and print it by sequence number. One
 * mutex guards the shared state and one condition variable signals its changes. Finish must be
 * called to learn of a failure in the last lists.
 */
#include "output/line_output.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/checked_output.h"

namespace palette_search {
namespace {

constexpr std::string_view kWhat = "the hits";

class LineSink : public OutputSink {
 public:
  LineSink(const SearchClient& client, const LineReader* lines, std::FILE* out)
      : client_(client), lines_(lines), out_(out) {}
  void Accept(const char* xml) override {
    std::string text;
    for (const Hit& hit : ReadHits(client_, xml)) {
      text += LineOf(hit, lines_);
      text += '\n';
      ++count_;
    }
    WriteChecked(out_, text, kWhat);
    FlushChecked(out_, kWhat);
  }
  void Finish() override {}
  size_t HitCount() const override { return count_; }

 private:
  const SearchClient& client_;
  const LineReader* lines_;
  std::FILE* out_;
  size_t count_ = 0;
};

// The lines of many hit lists at once: the hit lists are read back on a few threads (reading
// the XML is most of the work of a large list), and printed in the order they came.
class ParallelLineSink : public OutputSink {
 public:
  ParallelLineSink(const SearchClient& client, const LineReader* lines, std::FILE* out)
      : client_(client), lines_(lines), out_(out) {
    // Half the hardware threads, but from 1 to 3: 4 give 2, 16 give 3, and 0, returned when the
    // number is unknown, gives 1.
    const unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency() / 2));
    for (unsigned i = 0; i < threads; ++i) readers_.emplace_back([this] { Read(); });
  }
  // Without a Finish before it, this still lets the readers work through the queue, but a failure
  // is not reported.
  ~ParallelLineSink() override { Stop(); }
  ParallelLineSink(const ParallelLineSink&) = delete;
  ParallelLineSink& operator=(const ParallelLineSink&) = delete;

  void Accept(const char* xml) override {
    // The library's text is valid only during the call, while a reader uses it later.
    std::string copy(xml);
    std::unique_lock<std::mutex> lock(mutex_);
    // Holds the caller back while 16 lists wait to be read or printed, which bounds the memory
    // used. A failure ends the wait too, and is thrown to the caller here.
    changed_.wait(lock, [this] { return queued_.size() + done_.size() < kMostHeld || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queued_.emplace_back(next_++, std::move(copy));
    lock.unlock();
    // Readers and a blocked Accept wait on the same condition variable, so waking just one thread
    // could pick the wrong one.
    changed_.notify_all();
  }
  void Finish() override {
    // After the join no reader can touch failure_, so it is read without the lock.
    Stop();
    if (failure_) std::rethrow_exception(failure_);
  }
  size_t HitCount() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  static constexpr size_t kMostHeld = 16;

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : readers_) {
      // Finish and the destructor both come here; the second time there is nothing left to join.
      if (t.joinable()) t.join();
    }
  }

  void Read() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return !queued_.empty() || stopping_ || failure_; });
      // Being told to stop is not enough to leave: the queue is emptied first, unless something
      // failed.
      if (failure_ || queued_.empty()) return;
      auto [sequence, xml] = std::move(queued_.front());
      queued_.pop_front();
      // Parsing runs without the lock so that the readers work side by side; client_ and lines_
      // are therefore used by several threads at once.
      lock.unlock();
      std::string text;
      size_t hits = 0;
      std::exception_ptr failure;
      try {
        for (const Hit& hit : ReadHits(client_, xml.c_str())) {
          text += LineOf(hit, lines_);
          text += '\n';
          ++hits;
        }
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        // The failed list never enters done_, so printed_ cannot move past it and the lists after
        // it stay unprinted.
        failure_ = failure;
        changed_.notify_all();
        return;
      }
      done_.emplace(sequence, std::make_pair(hits, std::move(text)));
      // Whoever holds the next list in order prints it, and those after it that are ready.
      while (!printing_ && !done_.empty() && done_.begin()->first == printed_) {
        printing_ = true;
        auto ready = std::move(done_.begin()->second);
        done_.erase(done_.begin());
        lock.unlock();
        try {
          WriteChecked(out_, ready.second, kWhat);
          FlushChecked(out_, kWhat);
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
        printing_ = false;
        ++printed_;
        count_ += ready.first;
        if (failure) {
          failure_ = failure;
          break;
        }
      }
      // Printing may have made room for an Accept that is waiting, or set a failure that the
      // others must see.
      changed_.notify_all();
    }
  }

  const SearchClient& client_;
  const LineReader* lines_;
  std::FILE* out_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<uint64_t, std::string>> queued_;
  std::map<uint64_t, std::pair<size_t, std::string>> done_;
  uint64_t next_ = 0;
  uint64_t printed_ = 0;
  bool printing_ = false;
  size_t count_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> readers_;  // last: started once the rest is ready
};

}  // namespace

std::unique_ptr<OutputSink> MakeParallelLineSink(const SearchClient& client,
                                                 const LineReader* lines, std::FILE* out) {
  return std::make_unique<ParallelLineSink>(client, lines, out);
}

std::string LineOf(const Hit& hit, const LineReader* lines) {
  const std::string* title = hit.Find("Title");
  const std::string* location = hit.Find("Location");
  // Nineteen digits always fit in 64 bits, so std::stoull cannot overflow. A location that is not
  // a plain number, or for which the reader has no line, falls back to the title.
  if (lines != nullptr && location != nullptr && !location->empty() && location->size() <= 19) {
    bool digits = true;
    for (const char c : *location) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      if (std::optional<std::string> line = lines->Line(std::stoull(*location))) return *line;
    }
  }
  return title != nullptr ? *title : std::string();
}

std::unique_ptr<OutputSink> MakeLineSink(const SearchClient& client, const LineReader* lines,
                                         std::FILE* out) {
  return std::make_unique<LineSink>(client, lines, out);
}

// A format named by the user overrides line output for a list, except kTitle, which asks for lines
// itself.
bool UsesLineOutput(const Options& options, const LineReader* lines) {
  if (options.format == OutputFormat::kTitle) return true;
  return lines != nullptr && !options.formatGiven;
}

std::string LineLimitNotice(uint64_t limit) {
  return "palette-search: the list stopped at " + std::to_string(limit) +
         " lines, the limit (--line-limit); the lines after them were not read.\n";
}

}  // namespace palette_search
