/*
 * Settles which file holds the history and hands its path to the host run-time. The path travels
 * as an optional from HistoryPathFor into AttachHistory and RecordChoice, and both do nothing when
 * it is empty or the run-time lacks the export. A failure the run-time reports becomes a line on
 * standard error and not an exception, so the caller carries on.
 */
#include "shared/history.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "utf8/utf16.h"

namespace palette_search {
namespace {

constexpr char kFolderName[] = "palette-search";
constexpr char kFileName[] = "history";

// A relative XDG_STATE_HOME or HOME is passed over: "state" with HOME=/home/u gives
// /home/u/.local/state. The password database is asked last.
std::string StateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  std::string folder = home != nullptr && home[0] == '/' ? home : "";
  if (folder.empty()) {
    const passwd* user = getpwuid(getuid());
    if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return {};
    folder = user->pw_dir;
  }
  return folder + "/.local/state";
}

// Makes the folders of the default path that are missing, each mode 0700.
void MakeFolders(const std::string& path) {
  // Starts past the root slash and leaves out the last part, the file: /a/b/history makes /a, then
  // /a/b.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

std::string DefaultHistoryPath() {
  const std::string state = StateHome();
  if (state.empty()) return {};
  return state + "/" + kFolderName + "/" + kFileName;
}

std::optional<std::string> HistoryPathFor(const Options& options) {
  if (options.noHistory) return std::nullopt;
  if (options.historyFile) return options.historyFile;
  std::string path = DefaultHistoryPath();
  if (path.empty()) return std::nullopt;
  return path;
}

void AttachHistory(const HostRuntime& runtime, const std::optional<std::string>& path,
                   bool records) {
  if (!path || runtime.attachHistory == nullptr) return;
  // Starts empty, so that the path can stand in when the run-time writes no reason.
  char error[1024] = "";
  if (runtime.attachHistory(path->c_str(), error, sizeof error) == 0) return;
  std::fprintf(stderr, "palette-search: the history %s; ranking without it%s.\n",
               error[0] != '\0' ? error : path->c_str(),
               records ? ", and the next choice replaces it" : "");
}

void RecordChoice(const HostRuntime& runtime, const std::optional<std::string>& path,
                  typs::ResultKind kind, const std::string& title, const std::string& location,
                  const std::string& query) {
  if (!path || runtime.recordChoice == nullptr) return;
  // Folders are made for the default path alone; any other --history FILE gets none.
  if (*path == DefaultHistoryPath()) MakeFolders(*path);
  char error[1024] = "";
  // The UTF-16 temporaries live until the end of this statement, so their pointers hold only
  // during the call.
  const int32_t result =
      runtime.recordChoice(static_cast<int32_t>(kind), typs::utf16::FromUtf8(title).c_str(),
                           typs::utf16::FromUtf8(location).c_str(),
                           typs::utf16::FromUtf8(query).c_str(), error, sizeof error);
  if (result == 0 || result == -8) return;  // -8: an entry the catalog no longer has
  std::fprintf(stderr, "palette-search: the choice was not kept in the history: %s.\n",
               error[0] != '\0' ? error : "the host run-time gave no reason");
}

}  // namespace palette_search
