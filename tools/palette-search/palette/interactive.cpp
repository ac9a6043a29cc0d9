#include "palette/interactive.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "batch/search_runner.h"
#include "live_search/live_search.h"
#include "output/hit_format.h"
#include "output/line_output.h"
#include "output/output_sink.h"
#include "palette/curses_include.h"
#include "palette/hit_marks.h"
#include "palette/key_bindings.h"
#include "palette/match_positions.h"
#include "palette/palette_view.h"
#include "palette/query_line.h"
#include "palette/ranked_hits.h"
#include "palette/search_starter.h"
#include "palette/terminal.h"
#include "shared/checked_output.h"
#include "shared/history.h"
#include "shared/safe_text.h"
#include "shared/tool_error.h"

namespace palette_search {
namespace {

using typs::live_search::LiveSearch;
using typs::live_search::SearchId;

// What the library's worker and the starter hand to the palette's loop: a batch's hits, a
// search's end, or the start of the search for a request (or its failure).
struct SearchEvent {
  SearchId search = 0;
  std::vector<Hit> hits;
  std::optional<int32_t> end;       // the final code
  std::string problem;              // a batch that could not be read
  std::optional<uint64_t> request;  // a start: `search` is its id, or 0 when it failed
  int32_t failure = 0;              // the failed start's result
};

// Reads each batch on the worker thread, queues it and wakes the loop; the loop alone draws.
class EventQueue : public typs::live_search::Sink {
 public:
  EventQueue(const SearchClient& client, const WakePipe& wake) : client_(client), wake_(wake) {}

  void OnBatch(SearchId search, const char* xml) override {
    SearchEvent event;
    event.search = search;
    try {
      event.hits = ReadHits(client_, xml);
    } catch (const std::exception& error) {
      event.problem = error.what();
      Push(std::move(event));
      throw;  // the live search stops this search
    }
    Push(std::move(event));
  }

  void OnEnd(SearchId search, int32_t code) override {
    SearchEvent event;
    event.search = search;
    event.end = code;
    Push(std::move(event));
  }

  // On the starter's thread.
  void OnStarting(uint64_t request, SearchId search) {
    SearchEvent event;
    event.request = request;
    event.search = search;
    Push(std::move(event));
  }
  void OnStartFailed(uint64_t request, int32_t result) {
    SearchEvent event;
    event.request = request;
    event.failure = result;
    try {
      Push(std::move(event));
    } catch (...) {
      // Without memory the palette shows the search as running until the next key.
    }
  }

  std::vector<SearchEvent> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  void Push(SearchEvent event) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(event));
    }
    wake_.Notify();
  }

  const SearchClient& client_;
  const WakePipe& wake_;
  std::mutex mutex_;
  std::vector<SearchEvent> events_;
};

// The palette reads and shows UTF-8 whatever the environment's locale: the catalog and the
// query are UTF-8. A UTF-8 locale from the environment is kept (its collation, its messages);
// otherwise the character type falls back to C.UTF-8.
void UseUtf8Characters() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

enum class Outcome { kContinue, kChoose, kCancel };

// Called after an Esc: when more bytes follow at once, the Esc began a key sequence that the
// terminal's description does not know (or an Alt-key), which is read to its end and ignored,
// so that no unknown key leaves the palette. Returns whether it did so.
bool SkipUnknownSequence() {
  wint_t next = 0;
  int kind = wget_wch(stdscr, &next);
  if (kind == ERR) return false;
  if (kind == OK && (next == L'[' || next == L'O')) {
    // A control sequence ends with a byte from '@' to '~'; SS3 with the one byte after 'O'.
    const bool ss3 = next == L'O';
    while ((kind = wget_wch(stdscr, &next)) != ERR) {
      if (kind != OK || ss3 || (next >= 0x40 && next <= 0x7E)) break;
    }
  }
  return true;
}

struct Palette {
  QueryLine line;
  RankedHits hits;
  uint64_t request = 0;  // the latest query asked of the starter
  SearchId current = 0;  // the search started for it, once the starter says so
  std::string searchedText;
  bool running = false;
  std::string problem;
  // Whether the hits shown are those of the query on the line: its search's first batch (or
  // its end) has come, or the search is a refresh over more lines and the previous hits of the
  // same query stay until it answers.
  bool hitsReady = false;
  bool refreshing = false;     // the search re-runs the query over more lines
  uint64_t searchedLines = 0;  // lines read when the current search started
  bool enterPending = false;   // Enter waits for the hits of the query on the line
  HitMarks marks;
};

// The actions that edit the query line, each one call of it.
struct LineEdit {
  KeyAction action;
  void (QueryLine::*edit)();
};
constexpr LineEdit kLineEdits[] = {
    {KeyAction::kLeft, &QueryLine::Left},
    {KeyAction::kRight, &QueryLine::Right},
    {KeyAction::kHome, &QueryLine::Home},
    {KeyAction::kEnd, &QueryLine::End},
    {KeyAction::kDelete, &QueryLine::Delete},
    {KeyAction::kBackspace, &QueryLine::Backspace},
    {KeyAction::kKillToStart, &QueryLine::KillToStart},
    {KeyAction::kDeleteWordBefore, &QueryLine::DeleteWordBefore},
};

// Applies one key's action and says whether it chose or cancelled; sets `queryChanged` when
// the query line changed, and never clears it, so that it gathers every key of a paste.
Outcome Apply(KeyAction action, wint_t key, Palette& palette, const PaletteView& view, bool multi,
              bool& queryChanged) {
  QueryLine& line = palette.line;
  const std::u32string before = line.text();
  const long page = static_cast<long>(std::max<size_t>(1, view.ListRows()));
  for (const LineEdit& edit : kLineEdits) {
    if (edit.action == action) (line.*edit.edit)();
  }
  switch (action) {
    case KeyAction::kInsert:
      line.Insert(static_cast<char32_t>(key));
      break;
    case KeyAction::kUp:
      palette.hits.Move(-1);
      break;
    case KeyAction::kDown:
      palette.hits.Move(1);
      break;
    case KeyAction::kPageUp:
      palette.hits.Move(-page);
      break;
    case KeyAction::kPageDown:
      palette.hits.Move(page);
      break;
    case KeyAction::kChoose:
      return Outcome::kChoose;
    case KeyAction::kCancel:
      return Outcome::kCancel;
    case KeyAction::kMarkAndDown:
    case KeyAction::kMarkAndUp:
      // Marks belong to the hits of the query on the line, never to those of an older one.
      if (multi && palette.hitsReady && !queryChanged && palette.hits.size() > 0) {
        palette.marks.Toggle(palette.hits[palette.hits.selected()]);
        palette.hits.Move(action == KeyAction::kMarkAndDown ? 1 : -1);
      }
      break;
    default:  // none, or a line edit above
      break;
  }
  queryChanged = queryChanged || line.text() != before;
  return Outcome::kContinue;
}

// What Enter chooses: every marked entry, or the selected one.
std::vector<Hit> Chosen(const Palette& palette, bool multi) {
  if (multi && palette.marks.size() > 0) return palette.marks.InOrder();
  return {palette.hits[palette.hits.selected()]};
}

// Prints the chosen entries: a list's lines as they came (and a catalog's titles) one a line,
// or the hits in the output format asked for.
void PrintChosen(const LoadedModules& modules, const Options& options, const LineReader* lines,
                 const std::vector<Hit>& chosen) {
  if (UsesLineOutput(options, lines)) {
    std::string text;
    for (const Hit& hit : chosen) text += LineOf(hit, lines) + "\n";
    WriteChecked(stdout, text, "the chosen entry");
  } else {
    PrintHits(options.format, modules.client, chosen, stdout);
  }
  FlushChecked(stdout, "the chosen entry");
}

void PrintQuery(const Options& options, const std::string& query) {
  if (!options.list.printQuery) return;
  WriteChecked(stdout, query + "\n", "the query");
}

// -1 and -0: the first query searched once over the whole input before any palette opens.
// Returns the exit code when that decided, nothing when the palette is to open.
std::optional<int> DecideWithoutPalette(const LoadedModules& modules, const Options& options,
                                        const std::string& term, LineReader* lines) {
  if (!options.list.selectOne && !options.list.exitZero) return std::nullopt;
  if (lines != nullptr) lines->WaitForEnd();
  std::vector<Hit> hits = FirstHits(modules, BuildQueryXml(term, options.shape), 2);
  if (hits.size() == 1 && options.list.selectOne) {
    PrintQuery(options, term);
    PrintChosen(modules, options, lines, hits);
    return kExitSuccess;
  }
  if (hits.empty() && options.list.exitZero) {
    PrintQuery(options, term);
    FlushChecked(stdout, "the query");
    return kExitNoHits;
  }
  return std::nullopt;
}

}  // namespace

int RunInteractive(const LoadedModules& modules, const Options& options,
                   const std::string& initialTerm, LineReader* lines, const WakePipe* lineWake) {
  const QueryShape& shape = options.shape;
  if (const std::optional<int> decided =
          DecideWithoutPalette(modules, options, initialTerm, lines)) {
    return *decided;
  }
  UseUtf8Characters();
  // The run-time's matcher shows which characters matched; a run-time without it shows none.
  const MatchPositionsFunction match = modules.hostRuntime.matchPositions;
  const auto catalogSize = modules.hostRuntime.catalogSize;

  const typs::live_search::SearchFunctions functions{
      modules.library.initSearch, modules.library.finishSearch, modules.library.abortAsyncSearch,
      modules.library.asyncSearch};
  std::optional<WakePipe> ownWake;
  if (lineWake == nullptr) ownWake.emplace();
  const WakePipe& wake = lineWake != nullptr ? *lineWake : *ownWake;
  EventQueue events(modules.client, wake);
  // Made before the terminal, so that on every way out the terminal is restored first; then the
  // starter ends, and the live search waits for the searches still running.
  auto live = std::make_unique<LiveSearch>(functions, events, options.maxHits,
                                           DeliveredBatchSize(options.batchSize));
  auto starter = std::make_unique<SearchStarter>(
      *live, [&events](uint64_t request, SearchId id) { events.OnStarting(request, id); },
      [&events](uint64_t request, int32_t result) { events.OnStartFailed(request, result); });
  std::unique_ptr<Terminal> terminal = Terminal::Open(wake, options.list.height);
  PaletteView view(terminal->color());
  view.SetRegion(terminal->top(), terminal->rows());
  const bool multi = options.list.multi;

  Palette palette;
  palette.line.Set(initialTerm);
  LineProgress progress;
  if (lines != nullptr) progress = lines->Progress();
  auto frame = [&] {
    PaletteFrame f;
    f.line = &palette.line;
    f.hits = &palette.hits;
    f.searchedText = palette.searchedText;
    f.wholeWords = shape.wholeWords;
    f.running = palette.running;
    f.problem = palette.problem;
    if (catalogSize != nullptr) f.catalogSize = catalogSize();
    f.match = match;
    f.lines = lines != nullptr;
    f.reading = lines != nullptr && !progress.ended;
    if (multi) f.marks = &palette.marks;
    if (progress.full) f.lineLimit = lines->limit();
    if (palette.problem.empty() && !progress.problem.empty()) f.problem = progress.problem;
    return f;
  };
  // A new query clears the hits; a refresh (the same query over more lines) keeps them shown
  // until its own first batch comes.
  auto startSearch = [&](bool refresh) {
    palette.refreshing = refresh;
    if (!refresh) {
      palette.hits.Clear();
      palette.hitsReady = false;
    }
    palette.problem.clear();
    palette.searchedText = palette.line.Utf8();
    palette.running = true;
    palette.current = 0;  // nothing is shown until the starter names the new search
    palette.searchedLines = progress.lines;
    ++palette.request;
    std::optional<std::string> xml;
    try {
      xml = BuildQueryXml(palette.searchedText, shape);
    } catch (const ToolError& error) {
      palette.running = false;
      palette.hitsReady = true;
      palette.problem = error.what();
    }
    starter->Request(palette.request, std::move(xml));
  };
  // The hits of a refresh take the place of those shown, the selection staying on its entry.
  auto replaceShown = [&] {
    if (!palette.refreshing) return std::optional<std::string>();
    palette.refreshing = false;
    std::optional<std::string> kept;
    if (palette.hits.size() > 0 && palette.hits.selected() > 0) {
      kept = HitKey(palette.hits[palette.hits.selected()]);
    }
    palette.hits.Clear();
    return kept;
  };
  std::optional<std::string> reselect;

  startSearch(false);
  std::vector<Hit> chosen;
  std::vector<std::pair<int, wint_t>> heldKeys;  // typed while Enter waits
  int exitCode = kExitInterrupted;
  for (bool done = false; !done;) {
    view.Draw(frame());
    pollfd fds[2] = {{terminal->inputFd(), POLLIN, 0}, {wake.readFd(), POLLIN, 0}};
    // The timeout only guards against a missed wake-up; every event wakes the loop itself.
    poll(fds, 2, 500);
    wake.Drain();
    if (const int signal = terminal->PendingSignal()) {
      exitCode = signal == SIGINT ? kExitInterrupted : 128 + signal;
      break;
    }
    // A terminal that went away without a SIGHUP (it was revoked, or this process is not in its
    // foreground group) would wake every poll at once: it ends the palette as a hang-up does.
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      exitCode = 128 + SIGHUP;
      break;
    }
    if (terminal->TakeResize()) {
      view.SetRegion(terminal->top(), terminal->rows());
      view.Draw(frame());
    }
    if (lines != nullptr) progress = lines->Progress();

    for (SearchEvent& event : events.Take()) {
      if (event.request) {
        if (*event.request != palette.request) continue;  // a query typed over since
        palette.current = event.search;
        if (event.search == 0) {
          palette.running = false;
          palette.hitsReady = true;
          palette.refreshing = false;
          palette.problem = DescribeResult(event.failure);
        }
        continue;
      }
      // Queued before its search was superseded, or before the palette knew it.
      if (event.search == 0 || event.search != palette.current) continue;
      if (!event.problem.empty()) palette.problem = event.problem;
      if (event.end) {
        palette.running = false;
        if (palette.refreshing) replaceShown();  // a refresh that found nothing
        palette.hitsReady = true;
        // The palette never aborts the search it shows, so a stop is the library's.
        if (*event.end == kSearchStopped && palette.problem.empty()) {
          palette.problem =
              "the search stopped before it completed because the library could not make its hit "
              "list; free some memory and type again";
        }
      } else {
        if (palette.refreshing) reselect = replaceShown();
        palette.hits.Add(std::move(event.hits));
        palette.hitsReady = true;
        if (reselect) {
          for (size_t i = 0; i < palette.hits.size(); ++i) {
            if (HitKey(palette.hits[i]) == *reselect) {
              palette.hits.Select(i);
              reselect.reset();
              break;
            }
          }
        }
      }
    }

    // Enter chooses among the hits of the query on the line: it waits for them, and does
    // nothing when the query has none.
    if (palette.enterPending && palette.hitsReady &&
        (palette.hits.size() > 0 || !palette.running)) {
      palette.enterPending = false;
      if (palette.hits.size() > 0) {
        chosen = Chosen(palette, multi);
        exitCode = kExitSuccess;
        break;
      }
    }

    // Every key already typed is applied before the next search starts: a paste makes one
    // search, not one per character. Keys that come while Enter waits are held, and applied
    // once it is answered (Esc and Ctrl-C at once).
    bool queryChanged = false;
    wint_t key = 0;
    int kind = 0;
    std::vector<std::pair<int, wint_t>> keys;
    if (!palette.enterPending) keys = std::exchange(heldKeys, {});
    while ((kind = wget_wch(stdscr, &key)) != ERR) {
      if (kind == KEY_CODE_YES && key == KEY_RESIZE) continue;
      if (kind == OK && key == 0x1B && SkipUnknownSequence()) continue;
      keys.emplace_back(kind, key);
    }
    for (size_t k = 0; k < keys.size() && !done; ++k) {
      const KeyAction action = ActionOf(keys[k].first, keys[k].second);
      if (palette.enterPending && action != KeyAction::kCancel) {
        heldKeys.push_back(keys[k]);
        continue;
      }
      const Outcome outcome = Apply(action, keys[k].second, palette, view, multi, queryChanged);
      if (outcome == Outcome::kCancel) {
        done = true;
      } else if (outcome == Outcome::kChoose) {
        if (!queryChanged && palette.hitsReady && palette.hits.size() > 0) {
          chosen = Chosen(palette, multi);
          exitCode = kExitSuccess;
          done = true;
        } else if (queryChanged || !palette.hitsReady || palette.running) {
          // The hits of this query are still to come: Enter waits for them.
          palette.enterPending = true;
        }
      }
    }
    if (done) break;
    if (queryChanged) {
      startSearch(false);
    } else if (lines != nullptr && !palette.running && progress.lines > palette.searchedLines) {
      // More lines have come since the query was searched: the same query over all of them.
      startSearch(true);
    }
  }

  terminal->Close();
  const auto printChosen = [&] {
    PrintQuery(options, palette.line.Utf8());
    PrintChosen(modules, options, lines, chosen);
  };
  if (starter->StopTaking()) {
    // The host is still setting a query on the starter's thread and may hold it for ever; the
    // user asked to leave now, so the process ends without waiting for the host, as a second
    // Ctrl-C does in batch mode. Nothing of this process outlives it.
    int code = !chosen.empty() ? kExitSuccess : exitCode;
    try {
      if (!chosen.empty()) printChosen();
    } catch (const ToolError& error) {
      ReportMessage(error.what());
      code = error.exitCode();
    }
    std::fflush(nullptr);
    _exit(code);
  }
  starter.reset();
  live.reset();
  if (chosen.empty()) return exitCode;
  printChosen();
  if (lines == nullptr) {
    for (const Hit& hit : chosen) {
      const std::string* title = hit.Find("Title");
      const std::string* location = hit.Find("Location");
      if (title == nullptr || location == nullptr) continue;
      RecordChoice(modules.hostRuntime, HistoryPathFor(options), shape.kind, *title, *location,
                   palette.searchedText);
    }
  }
  return kExitSuccess;
}

}  // namespace palette_search
