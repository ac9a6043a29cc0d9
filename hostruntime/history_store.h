// The choices a person made in palettes, and the file that keeps them between runs.
#ifndef HOSTRUNTIME_HISTORY_STORE_H
#define HOSTRUNTIME_HISTORY_STORE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tyrt {

// A choice weighs half as much every kHalfLifeMs: two weeks, so that a habit of last month
// still counts and one of last season hardly does.
inline constexpr int64_t kHalfLifeMs = int64_t{14} * 24 * 3600 * 1000;
// At most this many (entry, query) pairs are kept; beyond it the lightest go first.
inline constexpr size_t kMaxChoices = 20000;
// A pair weighs less than this (one choice, eight half-lives ago) ages out.
inline constexpr double kForgottenWeight = 1.0 / 256;
// A history file larger than this is not read.
inline constexpr size_t kMaxHistoryFileBytes = size_t{16} << 20;

// The entries chosen for one query: an entry is known by its kind (0 control, 1 function),
// title and location, the query by its folded form, all UTF-8.
struct Choice {
  uint8_t kind = 0;
  std::string title;
  std::string location;
  std::string query;
  double weight = 0;  // how many times chosen, each halved per half-life, as of `stamp`
  int64_t stamp = 0;  // when last chosen, in ms since 1970; unique and increasing in a history
};

// `choice`'s weight at `now`.
double WeightAt(const Choice& choice, int64_t now);

struct History {
  std::vector<Choice> choices;  // any order
  int64_t lastStamp = 0;        // the largest stamp

  // Adds one choice at `now` (or just after the last stamp, if the clock went back), drops
  // what aged out and keeps at most kMaxChoices.
  void Add(uint8_t kind, std::string_view title, std::string_view location, std::string_view query,
           int64_t now);
};

// What reading a history file gave.
enum class HistoryFileState { kRead, kMissing, kUnusable };
struct HistoryRead {
  History history;  // empty unless kRead
  HistoryFileState state = HistoryFileState::kMissing;
  std::string error;  // for kUnusable: "<path>: <reason>"
};

// Reads the history file at `path`; never blocks on a special file.
HistoryRead ReadHistoryFile(const std::string& path);

// The file's text for `history`, and the history a text holds (or why it holds none).
std::string FormatHistory(const History& history);
bool ParseHistory(std::string_view text, History& history, std::string& reason);

// Adds a choice to the file at `path` without losing one another process adds at the same
// time: under an exclusive lock on "<path>.lock" (waited for at most about two seconds), the
// file is read again, the choice added, and the result written to a temporary file of the same
// folder, flushed to the disk, renamed over the file and the folder flushed too; a file that
// cannot be read is replaced. Mode 0600. Returns the history written (true) or, with the
// reason in `error`, false; on failure the file is as it was.
bool RecordInHistoryFile(const std::string& path, uint8_t kind, std::string_view title,
                         std::string_view location, std::string_view query, int64_t now,
                         History& written, std::string& error);

// The wall clock, in ms since 1970.
int64_t NowMs();

}  // namespace tyrt

#endif  // HOSTRUNTIME_HISTORY_STORE_H
