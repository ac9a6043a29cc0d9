// The one error type of the tool: a message for standard error and the exit code that goes with it.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_TOOL_ERROR_H
#define TOOLS_PALETTE_SEARCH_SHARED_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace palette_search {

// As grep and fzf: 0 hits printed, 1 none found, 2 any error, 130 Ctrl-C.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNoHits = 1;
inline constexpr int kExitFailure = 2;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// `what()` is one sentence without the program name, ending with what the user can do.
class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

inline ToolError UsageError(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError Failure(const std::string& message) { return ToolError(kExitFailure, message); }

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_TOOL_ERROR_H
