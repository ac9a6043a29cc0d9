// The controlling terminal as the interactive palette uses it: ncurses on /dev/tty (standard
// input and output stay free for pipes), restored on every way out, signals included.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_TERMINAL_H
#define TOOLS_PALETTE_SEARCH_PALETTE_TERMINAL_H

#include <memory>
#include <optional>

#include "shared/list_options.h"

namespace palette_search {

// A pipe whose read end wakes the palette's loop: written by the library's worker when a batch
// arrives and by the signal handlers. Writing is async-signal-safe and never blocks.
class WakePipe {
 public:
  WakePipe();  // throws a failure when no pipe can be made
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  void Notify() const;
  void Drain() const;
  int readFd() const { return fds_[0]; }
  int writeFd() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

class Terminal {
 public:
  // Opens /dev/tty and starts ncurses on it: raw keys, no echo, the keypad decoded, a short
  // escape delay so that Esc answers at once. Colours unless NO_COLOR is set and not empty.
  // Throws a ToolError with exit code 2 when there is no terminal or its type is unknown.
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT then only set a flag and wake `wake`; a second one
  // restores the terminal and ends the process at once. A crash restores it before it dies.
  // With `height`, the palette takes that many rows from the cursor's line down (the screen
  // scrolls to make room) on the main screen, and Close clears them and leaves the cursor where
  // the palette began.
  static std::unique_ptr<Terminal> Open(const WakePipe& wake,
                                        std::optional<Height> height = std::nullopt);
  ~Terminal();  // Close()
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Ends ncurses and puts the terminal back as it was; the signal handlers go. Idempotent.
  void Close();

  int inputFd() const;
  // The palette's rows: from `top` (0-based), `rows` of them; 0 rows: to the screen's end.
  int top() const;
  int rows() const;
  bool color() const { return color_; }
  // The terminating signal received, or 0.
  int PendingSignal() const;
  // Whether the window was resized since the last call; if so, ncurses has the new size.
  bool TakeResize();

 private:
  Terminal() = default;
  struct State;
  std::unique_ptr<State> state_;
  bool color_ = false;
};

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_TERMINAL_H
