// The tool's history of choices: which file, attaching it, and recording the entry chosen.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_HISTORY_H
#define TOOLS_PALETTE_SEARCH_SHARED_HISTORY_H

#include <optional>
#include <string>

#include "shared/library_loader.h"
#include "shared/options.h"

namespace palette_search {

// $XDG_STATE_HOME/palette-search/history, or ~/.local/state/palette-search/history when the
// variable is unset, empty or not an absolute path; empty when no home is known either.
std::string DefaultHistoryPath();

// The history file the options ask for: --history FILE, none with --no-history, else the
// default one.
std::optional<std::string> HistoryPathFor(const Options& options);

// Attaches the history file to the run-time. A file that cannot be read or holds no history is
// reported in one line on standard error and the search goes on without it.
void AttachHistory(const HostRuntime& runtime, const std::optional<std::string>& path,
                   bool records);

// Records that the entry (`title`, `location`, as UTF-8) was chosen for `query`, of the kind the
// query searched. A choice that cannot be written is reported in one line on standard error.
void RecordChoice(const HostRuntime& runtime, const std::optional<std::string>& path,
                  typs::ResultKind kind, const std::string& title, const std::string& location,
                  const std::string& query);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_HISTORY_H
