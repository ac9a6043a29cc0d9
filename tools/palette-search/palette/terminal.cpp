#include "palette/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "palette/curses_include.h"
#include "shared/tool_error.h"

namespace palette_search {
namespace {

// What the signal handlers need, kept where a handler may read it without a lock.
int gTtyFd = -1;
int gWakeFd = -1;
struct termios gSavedModes;
bool gHaveSavedModes = false;
// The sequences that leave the alternate screen and show the cursor, fetched in advance.
char gLeaveSequence[128] = "";
size_t gLeaveLength = 0;
std::atomic<int> gPendingSignal{0};
std::atomic<bool> gResized{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe: puts the terminal's modes and screen back without ncurses.
void RestoreFromHandler() {
  if (gTtyFd < 0) return;
  if (gLeaveLength > 0 && write(gTtyFd, gLeaveSequence, gLeaveLength) < 0) {
    // Nothing more can be done from a handler.
  }
  if (gHaveSavedModes) tcsetattr(gTtyFd, TCSANOW, &gSavedModes);
}

void OnTerminatingSignal(int signal) {
  if (gPendingSignal.exchange(signal) != 0) {
    // The second one: the loop did not get round to the first (a host that never returns).
    RestoreFromHandler();
    _exit(128 + signal);
  }
  const int saved = errno;
  if (gWakeFd >= 0 && write(gWakeFd, "s", 1) < 0) {
    // A full pipe already wakes the loop.
  }
  errno = saved;
}

void OnResize(int) {
  gResized = true;
  const int saved = errno;
  if (gWakeFd >= 0 && write(gWakeFd, "w", 1) < 0) {
  }
  errno = saved;
}

// Installed with SA_RESETHAND: restores the terminal, then the signal is raised again and ends
// the process as it would have.
void OnCrash(int signal) {
  RestoreFromHandler();
  raise(signal);
}

void Install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, previous);
}

bool HasCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

void AppendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const size_t length = std::strlen(value);
  if (gLeaveLength + length >= sizeof gLeaveSequence) return;
  std::memcpy(gLeaveSequence + gLeaveLength, value, length);
  gLeaveLength += length;
}

// Writes all of `text` to `fd`, as far as the terminal takes it.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The cursor's row (1-based) as the terminal reports it, or 0 when it does not answer soon.
int CursorRow(int fd) {
  struct termios modes {};
  if (tcgetattr(fd, &modes) != 0) return 0;
  struct termios quiet = modes;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &quiet);
  WriteAll(fd, "\033[6n");
  std::string answer;
  for (int tries = 0; tries < 20 && answer.find('R') == std::string::npos; ++tries) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  tcsetattr(fd, TCSANOW, &modes);
  const size_t start = answer.find("\033[");
  if (start == std::string::npos || answer.find('R', start) == std::string::npos) return 0;
  return std::atoi(answer.c_str() + start + 2);
}

}  // namespace

WakePipe::WakePipe() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw Failure(std::string("cannot make a pipe for the palette: ") + std::strerror(errno));
  }
}

WakePipe::~WakePipe() {
  close(fds_[0]);
  close(fds_[1]);
}

void WakePipe::Notify() const {
  if (write(fds_[1], "b", 1) < 0) {
    // Full: the loop has a wake-up pending already.
  }
}

void WakePipe::Drain() const {
  char buffer[256];
  while (read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

struct Terminal::State {
  int fd = -1;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  SCREEN* screen = nullptr;
  bool open = false;
  bool inline_ = false;  // --height: rows of the main screen
  int top = 0;
  int rows = 0;
  struct sigaction previous[std::size(kTerminatingSignals)] = {};
  struct sigaction previousCrash[std::size(kCrashSignals)] = {};
  struct sigaction previousResize {};
};

std::unique_ptr<Terminal> Terminal::Open(const WakePipe& wake, std::optional<Height> height) {
  const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    throw UsageError(std::string("the interactive palette needs a terminal, and /dev/tty cannot "
                                 "be opened (") +
                     std::strerror(errno) + "); run it from a terminal, or search without -i");
  }
  std::unique_ptr<Terminal> terminal(new Terminal());
  terminal->state_ = std::make_unique<State>();
  State& state = *terminal->state_;
  state.fd = fd;
  const int inFd = dup(fd);
  state.out = fdopen(fd, "w");
  state.in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  if (state.out == nullptr || state.in == nullptr) {
    if (state.out != nullptr)
      std::fclose(state.out);
    else
      close(fd);
    if (state.in != nullptr)
      std::fclose(state.in);
    else if (inFd >= 0)
      close(inFd);
    throw Failure(std::string("cannot open the terminal: ") + std::strerror(errno));
  }

  gHaveSavedModes = tcgetattr(fd, &gSavedModes) == 0;
  gTtyFd = fd;
  gWakeFd = wake.writeFd();
  gPendingSignal = 0;
  gResized = false;
  // Before ncurses starts, so that it keeps these handlers rather than installing its own.
  for (size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    Install(kTerminatingSignals[i], &OnTerminatingSignal, 0, &state.previous[i]);
  }
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    Install(kCrashSignals[i], &OnCrash, SA_RESETHAND, &state.previousCrash[i]);
  }
  Install(SIGWINCH, &OnResize, SA_RESTART, &state.previousResize);

  if (height) {
    // Room below the cursor: the lines written scroll the screen where it is too near the end.
    struct winsize size {};
    const int screenRows = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
    int rows = height->percent
                   ? static_cast<int>(screenRows * static_cast<int64_t>(height->value) / 100)
                   : static_cast<int>(std::min<uint32_t>(height->value, 100000));
    rows = std::max(3, std::min(rows, screenRows));
    int row = CursorRow(fd);
    if (row <= 0 || row > screenRows) row = screenRows;
    state.inline_ = true;
    state.rows = rows;
    state.top = std::min(row, screenRows - rows + 1) - 1;
    std::string room = "\r";
    for (int i = 1; i < rows; ++i) room += "\n";
    if (rows > 1) room += "\033[" + std::to_string(rows - 1) + "A";
    room += "\033[J";
    WriteAll(fd, room);
  }
  state.screen = newterm(nullptr, state.out, state.in);
  if (state.screen != nullptr) {
    state.open = true;
    set_term(state.screen);
  }
  // A type without cursor addressing (dumb) would show only the status line: it is refused as
  // an unknown one is.
  if (state.screen == nullptr || !HasCapability("cup")) {
    terminal->Close();
    const char* type = std::getenv("TERM");
    throw UsageError(std::string("cannot drive the terminal of type '") +
                     (type != nullptr ? type : "") +
                     "'; set TERM to the terminal's type (for example xterm-256color)");
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  // The forms of Home and End that terminals send whatever their terminfo entry says.
  for (const char* home : {"\033[1~", "\033[7~", "\033[H", "\033OH"}) define_key(home, KEY_HOME);
  for (const char* end : {"\033[4~", "\033[8~", "\033[F", "\033OF"}) define_key(end, KEY_END);
  gLeaveLength = 0;
  AppendCapability("sgr0");
  if (!state.inline_) AppendCapability("rmcup");
  AppendCapability("cnorm");
  const char* noColor = std::getenv("NO_COLOR");
  if (has_colors() && (noColor == nullptr || *noColor == '\0')) {
    start_color();
    use_default_colors();
    terminal->color_ = true;
  }
  if (state.inline_) {
    // The main screen, not the alternate one, and no clearing of what is above the palette:
    // ncurses enters the alternate screen with its first output, which is flushed at once and
    // undone. Last, since starting the colours repaints every row.
    clearok(curscr, FALSE);
    clearok(newscr, FALSE);
    clearok(stdscr, FALSE);
    refresh();
    if (exit_ca_mode != nullptr) WriteAll(fd, exit_ca_mode);
    enter_ca_mode = nullptr;
    exit_ca_mode = nullptr;
    // The terminal put the cursor back where it was; ncurses believes it at home.
    WriteAll(fd, "\033[H");
  }
  return terminal;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() {
  if (!state_) return;
  State& state = *state_;
  if (state.open) {
    if (state.inline_) {
      for (int r = 0; r < state.rows; ++r) {
        move(state.top + r, 0);
        clrtoeol();
      }
      move(state.top, 0);
      refresh();
    }
    endwin();
    delscreen(state.screen);
    state.open = false;
    // endwin leaves the cursor on the last row; the shell's next prompt goes where the palette was.
    if (state.inline_) {
      std::fflush(state.out);
      WriteAll(state.fd, "\033[" + std::to_string(state.top + 1) + ";1H");
    }
  }
  if (gHaveSavedModes) tcsetattr(state.fd, TCSANOW, &gSavedModes);
  for (size_t i = 0; i < std::size(kTerminatingSignals); ++i) {
    sigaction(kTerminatingSignals[i], &state.previous[i], nullptr);
  }
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    sigaction(kCrashSignals[i], &state.previousCrash[i], nullptr);
  }
  sigaction(SIGWINCH, &state.previousResize, nullptr);
  gTtyFd = -1;
  gWakeFd = -1;
  std::fclose(state.in);
  std::fclose(state.out);
  state_.reset();
}

int Terminal::inputFd() const { return state_ ? state_->fd : -1; }

int Terminal::top() const { return state_ ? state_->top : 0; }

int Terminal::rows() const { return state_ ? state_->rows : 0; }

int Terminal::PendingSignal() const { return gPendingSignal; }

bool Terminal::TakeResize() {
  if (!gResized.exchange(false)) return false;
  struct winsize size {};
  if (state_ && ioctl(state_->fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  // The terminal may have reflowed what it showed: the next refresh repaints every cell.
  clearok(curscr, TRUE);
  return true;
}

}  // namespace palette_search
