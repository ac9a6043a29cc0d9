/*
 * Keeps decaying counts of palette choices in one small text file that several processes may
 * update. To record a choice, the file is locked, read and parsed, History::Add merges the choice,
 * and the formatted whole goes to a temporary file that is renamed into place, so an update builds
 * on what the last writer left. A weight is stored together with the stamp it holds for, and
 * WeightAt works out its decay on demand. The closing count and the strict field parsers make
 * ParseHistory take a text whole or not at all. Readers take no lock; the rename gives them a
 * complete file.
 */
#include "history_store.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "utf8/utf8.h"

namespace tyrt {
namespace {

// FormatHistory writes this line and ParseHistory wants exactly it. After a change of the number,
// older files read as unusable, and the next recorded choice replaces them with a fresh history.
constexpr std::string_view kHeader = "palette-search history 1";
constexpr std::string_view kHeaderStem = "palette-search history ";
// How long a writer waits for another one's lock before it gives up (and reports it): a
// writer holds it for one read and one write of a small file.
constexpr auto kLockWait = std::chrono::seconds(2);
// The temporary files are "<path>.tmp-" and six random characters.
constexpr char kTemporaryStem[] = ".tmp-";

std::string Reason(const std::string& path, std::string_view reason) {
  return path + ": " + std::string(reason);
}

// Reads errno, so it must be called before anything else can change it.
std::string SystemReason(const std::string& path, std::string_view what) {
  return Reason(path, std::string(what) + ": " + std::strerror(errno));
}

// Fields are separated by tabs; a tab, a line break or a backslash inside one is escaped.
void AppendEscaped(std::string_view field, std::string& out) {
  for (char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

// Undoes AppendEscaped: backslash and t become one tab again. A lone backslash at the end, an
// unknown escape or a result that is not valid UTF-8 makes the whole field fail.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return !typs::utf8::FindError(out).has_value();
}

// Takes plain digits only, so no sign and no spaces. Eighteen digits stay below 10^18, which an
// int64_t holds, so the multiplication cannot overflow, nor can the lastStamp + 1 in History::Add.
bool ParseInteger(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool ParseWeight(std::string_view text, double& value) {
  if (text.empty() || text.size() > 32) return false;
  // strtod needs a terminated string, which a view into the file's text is not. The test of `end`
  // refuses trailing characters, and a weight must be above 0 because DropForgotten takes its
  // logarithm.
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(value) && value > 0 && value < 1e9;
}

// A row is stamp, weight, kind, query, title and location, with the query ahead of the title,
// unlike in Choice. Query and location may be empty, the title may not. On false `choice` may be
// partly filled and must be thrown away.
bool ParseChoice(std::string_view line, Choice& choice) {
  std::string_view fields[6];
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    // Tested before the store, so a seventh field is refused instead of written past the array.
    if (count == 6) return false;
    fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != 6 || (fields[2] != "c" && fields[2] != "f")) return false;
  choice.kind = fields[2] == "c" ? 0 : 1;
  return ParseInteger(fields[0], choice.stamp) && ParseWeight(fields[1], choice.weight) &&
         Unescape(fields[3], choice.query) && Unescape(fields[4], choice.title) &&
         Unescape(fields[5], choice.location) && !choice.title.empty();
}

// First drops by age, then by number. One choice aged exactly eight half-lives weighs 1/256 and
// still stays, as the comparison is strict.
void DropForgotten(History& history, int64_t now) {
  std::vector<Choice>& choices = history.choices;
  choices.erase(
      std::remove_if(choices.begin(), choices.end(),
                     [&](const Choice& c) { return WeightAt(c, now) < kForgottenWeight; }),
      choices.end());
  if (choices.size() <= kMaxChoices) return;
  // The weights at one time order the pairs as their weights at any time do.
  std::nth_element(choices.begin(), choices.begin() + kMaxChoices, choices.end(),
                   [](const Choice& a, const Choice& b) {
                     // This is the logarithm of the decayed weight without the term for the
                     // present time, which is the same for every pair. Weight 2 at stamp 0 gives 1
                     // + 0, and weight 1 stamped one half-life later gives 0 + 1: the two rank
                     // equal.
                     return std::log2(a.weight) + static_cast<double>(a.stamp) / kHalfLifeMs >
                            std::log2(b.weight) + static_cast<double>(b.stamp) / kHalfLifeMs;
                   });
  choices.resize(kMaxChoices);
}

// write may take only part of the text, so the rest is offered again. A result of 0 counts as
// failure, or the loop might never end.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// "history" gives ".", "/history" gives "/" and "/a/b/history" gives "/a/b".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `text` to a new file beside `path` and renames it into place: a reader sees the old
// file or the new one, never a part of one, whenever the writer stops.
bool WriteAtomically(const std::string& path, std::string_view text, std::string& error) {
  // `error` must be empty on entry, since a non-empty one is taken below as a failed write.
  // mkostemp replaces the X's in this very string, which then holds the name for rename and
  // unlink.
  std::string temporary = path + kTemporaryStem + "XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = SystemReason(path, "cannot create a temporary file");
    return false;
  }
  // The data is flushed before the rename; otherwise a crash could leave the new name on a file
  // whose contents never reached the disk.
  const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  if (!written) error = SystemReason(path, "cannot write");
  // close can report a write error too. It is noted only if nothing failed earlier, so that the
  // first reason is kept.
  if (close(fd) != 0 && written) error = SystemReason(path, "cannot write");
  if (!error.empty() || rename(temporary.c_str(), path.c_str()) != 0) {
    if (error.empty()) error = SystemReason(path, "cannot replace");
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened or flushed does not
  // turn the result into a failure.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

// Holds an exclusive lock for as long as the object lives; check held() after construction. The
// lock is on a separate file because the rename replaces the history file: a lock on that would
// stay with the old file while another writer locked the new one.
class FileLock {
 public:
  FileLock(const std::string& path, std::string& error) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) {
      error = SystemReason(path + ".lock", "cannot open");
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    // Tries without blocking every 5 ms, as a blocking flock has no time limit. A busy lock or an
    // interrupted call is tried again until the deadline; any other error ends the wait at once.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        error = errno == EWOULDBLOCK ? Reason(path + ".lock", "held by another process")
                                     : SystemReason(path + ".lock", "cannot lock");
        close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// A stamp later than `now` counts as age 0, so a clock set back never makes a weight grow. Weight
// 3 is 1.5 after 14 days and 0.75 after 28.
double WeightAt(const Choice& choice, int64_t now) {
  const double age = static_cast<double>(std::max<int64_t>(0, now - choice.stamp));
  return choice.weight * std::exp2(-age / static_cast<double>(kHalfLifeMs));
}

void History::Add(uint8_t kind, std::string_view title, std::string_view location,
                  std::string_view query, int64_t now) {
  // Keeps stamps strictly increasing: with a last stamp of 1000, a choice at 1000 or at 400 gets
  // 1001.
  const int64_t stamp = std::max(now, lastStamp + 1);
  auto same = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) {
    return c.kind == kind && c.title == title && c.location == location && c.query == query;
  });
  if (same != choices.end()) {
    // The old weight must be decayed before the stamp moves, or its age would come out as 0. A
    // weight of 3 from 14 days ago becomes 1.5 + 1 = 2.5.
    same->weight = WeightAt(*same, stamp) + 1.0;
    same->stamp = stamp;
  } else {
    choices.push_back(
        Choice{kind, std::string(title), std::string(location), std::string(query), 1.0, stamp});
  }
  lastStamp = stamp;
  DropForgotten(*this, stamp);
}

std::string FormatHistory(const History& history) {
  std::string text;
  text.reserve(64 + history.choices.size() * 96);
  text += kHeader;
  text += '\n';
  char number[64];
  for (const Choice& c : history.choices) {
    // Only the numbers and the kind pass through the fixed buffer; the texts, of any length, are
    // appended straight to the string.
    std::snprintf(number, sizeof number, "%lld\t%.9g\t%c\t", static_cast<long long>(c.stamp),
                  c.weight, c.kind == 0 ? 'c' : 'f');
    text += number;
    AppendEscaped(c.query, text);
    text += '\t';
    AppendEscaped(c.title, text);
    text += '\t';
    AppendEscaped(c.location, text);
    text += '\n';
  }
  // The count at the end tells a whole file from one cut short.
  text += "end " + std::to_string(history.choices.size()) + "\n";
  return text;
}

// On false `history` is left empty and `reason` says why. A text with no line break at all is
// judged as a header alone, so an empty file is not a history file.
bool ParseHistory(std::string_view text, History& history, std::string& reason) {
  history = History{};
  const size_t first = text.find('\n');
  const std::string_view header = text.substr(0, first);
  if (header != kHeader) {
    reason = header.substr(0, kHeaderStem.size()) == kHeaderStem
                 ? "a history of another version of palette-search"
                 : "not a palette-search history file";
    return false;
  }
  size_t line = 1;
  for (size_t start = first + 1; first != std::string_view::npos && start < text.size();) {
    ++line;
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // a last line without its break: cut short
    const std::string_view row = text.substr(start, end - start);
    start = end + 1;
    // No choice can be mistaken for this line, as a choice starts with the digits of its stamp.
    // Nothing may follow it, and "end 3" after two rows is reported as cut short.
    if (row.substr(0, 4) == "end ") {
      int64_t count = 0;
      if (!ParseInteger(row.substr(4), count) || start != text.size()) {
        reason = "corrupt at line " + std::to_string(line);
        history = History{};
        return false;
      }
      if (static_cast<size_t>(count) != history.choices.size()) break;
      return true;
    }
    Choice choice;
    // More rows than kMaxChoices are refused as corrupt, since History::Add never leaves that
    // many.
    if (history.choices.size() >= kMaxChoices || !ParseChoice(row, choice)) {
      reason = "corrupt at line " + std::to_string(line);
      history = History{};
      return false;
    }
    history.lastStamp = std::max(history.lastStamp, choice.stamp);
    history.choices.push_back(std::move(choice));
  }
  reason = "cut short (truncated)";
  history = History{};
  return false;
}

HistoryRead ReadHistoryFile(const std::string& path) {
  HistoryRead result;
  // Non-blocking, so that a FIFO put in its place cannot hold the run-time up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A missing file is no error: the result keeps its default state, kMissing, with an empty
    // history.
    if (errno == ENOENT) return result;
    result.state = HistoryFileState::kUnusable;
    result.error = SystemReason(path, "cannot read");
    return result;
  }
  // Unusable until the text has parsed, so each early way out below already carries the right
  // state.
  result.state = HistoryFileState::kUnusable;
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) != 0) {
    result.error = SystemReason(path, "cannot read");
  } else if (!S_ISREG(st.st_mode)) {
    // The size is checked before the buffer is made, so a huge file costs no memory.
    result.error = Reason(path, "not a regular file");
  } else if (static_cast<uint64_t>(st.st_size) > kMaxHistoryFileBytes) {
    result.error = Reason(path, "larger than 16 MiB");
  } else {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = SystemReason(path, "cannot read");
        break;
      }
      // The file may have become shorter since fstat; the text is then cut to what was read and
      // left to ParseHistory to judge.
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  if (!result.error.empty()) return result;
  std::string reason;
  if (!ParseHistory(text, result.history, reason)) {
    result.error = Reason(path, reason);
    return result;
  }
  result.state = HistoryFileState::kRead;
  return result;
}

bool RecordInHistoryFile(const std::string& path, uint8_t kind, std::string_view title,
                         std::string_view location, std::string_view query, int64_t now,
                         History& written, std::string& error) {
  error.clear();
  // Held until the function returns, so reading, adding and renaming are one step to other
  // writers. Without it two of them could start from the same file, and the later rename would
  // lose the earlier choice.
  FileLock lock(path, error);
  if (!lock.held()) return false;
  // Under the lock no other writer is at work: a temporary file left is a killed writer's.
  glob_t stale{};
  if (glob((path + kTemporaryStem + "??????").c_str(), GLOB_NOSORT, nullptr, &stale) == 0) {
    for (size_t i = 0; i < stale.gl_pathc; ++i) unlink(stale.gl_pathv[i]);
  }
  globfree(&stale);
  // Whatever other processes wrote since this one read the file; an unusable file is replaced.
  HistoryRead current = ReadHistoryFile(path);
  current.history.Add(kind, title, location, query, now);
  if (!WriteAtomically(path, FormatHistory(current.history), error)) return false;
  // Set only after the file is in place; on failure the caller's `written` is untouched.
  written = std::move(current.history);
  return true;
}

// The system clock, not the steady one that FileLock uses: stamps are compared across runs and
// processes, so they need a common starting point.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tyrt
