#include "interactive.h"

#include <dlfcn.h>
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

#include "checked_output.h"
#include "curses_include.h"
#include "history.h"
#include "hit_format.h"
#include "live_search/live_search.h"
#include "match_positions.h"
#include "output_sink.h"
#include "palette_view.h"
#include "query_line.h"
#include "ranked_hits.h"
#include "safe_text.h"
#include "search_runner.h"
#include "search_starter.h"
#include "terminal.h"
#include "tool_error.h"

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

constexpr wint_t Control(char c) { return static_cast<wint_t>(c & 0x1F); }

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
};

// Applies one key; returns whether the query line changed.
Outcome HandleKey(int kind, wint_t key, Palette& palette, bool& queryChanged) {
  QueryLine& line = palette.line;
  const std::u32string before = line.text();
  const long page = static_cast<long>(std::max<size_t>(1, PaletteView::ListRows()));
  if (kind == KEY_CODE_YES) {
    switch (key) {
      case KEY_UP:
        palette.hits.Move(-1);
        break;
      case KEY_DOWN:
        palette.hits.Move(1);
        break;
      case KEY_PPAGE:
        palette.hits.Move(-page);
        break;
      case KEY_NPAGE:
        palette.hits.Move(page);
        break;
      case KEY_LEFT:
        line.Left();
        break;
      case KEY_RIGHT:
        line.Right();
        break;
      case KEY_HOME:
        line.Home();
        break;
      case KEY_END:
        line.End();
        break;
      case KEY_DC:
        line.Delete();
        break;
      case KEY_BACKSPACE:
        line.Backspace();
        break;
      case KEY_ENTER:
        return palette.hits.size() > 0 ? Outcome::kChoose : Outcome::kContinue;
      default:
        break;
    }
  } else {
    switch (key) {
      case L'\r':
      case L'\n':
        return palette.hits.size() > 0 ? Outcome::kChoose : Outcome::kContinue;
      case 0x1B:
      case Control('C'):
        return Outcome::kCancel;
      case Control('N'):
        palette.hits.Move(1);
        break;
      case Control('P'):
        palette.hits.Move(-1);
        break;
      case Control('U'):
        line.KillToStart();
        break;
      case Control('W'):
        line.DeleteWordBefore();
        break;
      case Control('A'):
        line.Home();
        break;
      case Control('E'):
        line.End();
        break;
      case Control('B'):
        line.Left();
        break;
      case Control('F'):
        line.Right();
        break;
      case Control('D'):
        line.Delete();
        break;
      case Control('H'):
      case 0x7F:
        line.Backspace();
        break;
      default:
        // Printable characters only: no control character reaches the query.
        if (key >= 0x20 && !(key >= 0x7F && key < 0xA0) && key <= 0x10FFFF &&
            !(key >= 0xD800 && key < 0xE000)) {
          line.Insert(static_cast<char32_t>(key));
        }
        break;
    }
  }
  queryChanged = queryChanged || line.text() != before;
  return Outcome::kContinue;
}

}  // namespace

std::string SingleHitXml(const SearchClient& client, const Hit& hit) {
  // The list first: a hit that no list takes cannot be released.
  SearchHitList* list = client.newHitList();
  if (list == nullptr) {
    throw Failure("the search client ran out of memory for the chosen entry; try again");
  }
  SearchHit* made = client.newHit();
  if (made == nullptr) {
    client.releaseHitList(list);
    throw Failure("the search client ran out of memory for the chosen entry; try again");
  }
  bool complete = made->SetScore(hit.score) == 0;
  for (const auto& [name, value] : hit.attributes) {
    const std::u16string name16 = ToUtf16(name);
    const std::u16string value16 = value ? ToUtf16(*value) : std::u16string();
    complete =
        complete && made->SetAttribute(name16.c_str(), value ? value16.c_str() : nullptr) == 0;
  }
  // The list owns the hit from here, also when it refuses it.
  const bool added = list->Add(made) == 0;
  char* xml = nullptr;
  const int32_t converted = complete && added ? client.convertHitListToXML(list, &xml) : -1;
  client.releaseHitList(list);
  if (converted != 0 || xml == nullptr) {
    throw Failure("the search client could not write the chosen entry; try again");
  }
  std::string out(xml);
  client.release(xml);
  return out;
}

int RunInteractive(const LoadedModules& modules, const Options& options, const QueryShape& shape,
                   const std::string& initialTerm) {
  UseUtf8Characters();
  // The run-time's matcher shows which characters matched; a run-time without it shows none.
  dlerror();
  const auto match = reinterpret_cast<MatchPositionsFunction>(
      dlsym(modules.hostRuntime.module, "TYRT_MatchPositions"));
  const auto catalogSize = modules.hostRuntime.catalogSize;

  const typs::live_search::SearchFunctions functions{
      modules.library.initSearch, modules.library.finishSearch, modules.library.abortAsyncSearch,
      modules.library.asyncSearch};
  WakePipe wake;
  EventQueue events(modules.client, wake);
  // Made before the terminal, so that on every way out the terminal is restored first; then the
  // starter ends, and the live search waits for the searches still running.
  auto live = std::make_unique<LiveSearch>(functions, events, options.maxHits,
                                           DeliveredBatchSize(options.batchSize));
  auto starter = std::make_unique<SearchStarter>(
      *live, [&events](uint64_t request, SearchId id) { events.OnStarting(request, id); },
      [&events](uint64_t request, int32_t result) { events.OnStartFailed(request, result); });
  std::unique_ptr<Terminal> terminal = Terminal::Open(wake);
  PaletteView view(terminal->color());

  Palette palette;
  palette.line.Set(initialTerm);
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
    return f;
  };
  auto startSearch = [&] {
    palette.hits.Clear();
    palette.problem.clear();
    palette.searchedText = palette.line.Utf8();
    palette.running = true;
    palette.current = 0;  // nothing is shown until the starter names the new search
    ++palette.request;
    std::optional<std::string> xml;
    try {
      xml = BuildQueryXml(palette.searchedText, shape);
    } catch (const ToolError& error) {
      palette.running = false;
      palette.problem = error.what();
    }
    starter->Request(palette.request, std::move(xml));
  };

  startSearch();
  std::optional<Hit> chosen;
  std::string chosenFor;  // the query whose hits the entry was chosen from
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
    if (terminal->TakeResize()) view.Draw(frame());

    for (SearchEvent& event : events.Take()) {
      if (event.request) {
        if (*event.request != palette.request) continue;  // a query typed over since
        palette.current = event.search;
        if (event.search == 0) {
          palette.running = false;
          palette.problem = DescribeResult(event.failure);
        }
        continue;
      }
      // Queued before its search was superseded, or before the palette knew it.
      if (event.search == 0 || event.search != palette.current) continue;
      if (!event.problem.empty()) palette.problem = event.problem;
      if (event.end) {
        palette.running = false;
        // The palette never aborts the search it shows, so a stop is the library's.
        if (*event.end == kSearchStopped && palette.problem.empty()) {
          palette.problem =
              "the search stopped before it completed because the library could not make its hit "
              "list; free some memory and type again";
        }
      } else {
        palette.hits.Add(std::move(event.hits));
      }
    }

    // Every key already typed is applied before the next search starts: a paste makes one
    // search, not one per character.
    bool queryChanged = false;
    wint_t key = 0;
    int kind = 0;
    while ((kind = wget_wch(stdscr, &key)) != ERR) {
      if (kind == KEY_CODE_YES && key == KEY_RESIZE) continue;
      if (kind == OK && key == 0x1B && SkipUnknownSequence()) continue;
      const Outcome outcome = HandleKey(kind, key, palette, queryChanged);
      if (outcome == Outcome::kCancel) {
        done = true;
        break;
      }
      if (outcome == Outcome::kChoose) {
        chosen = palette.hits[palette.hits.selected()];
        chosenFor = palette.searchedText;
        exitCode = kExitSuccess;
        done = true;
        break;
      }
    }
    if (!done && queryChanged) startSearch();
  }

  terminal->Close();
  const auto printChosen = [&] {
    const std::string xml = SingleHitXml(modules.client, *chosen);
    const auto sink = MakeOutputSink(options.format, modules.client, stdout);
    sink->Accept(xml.c_str());
    sink->Finish();
    FlushChecked(stdout, "the chosen entry");
  };
  if (starter->StopTaking()) {
    // The host is still setting a query on the starter's thread and may hold it for ever; the
    // user asked to leave now, so the process ends without waiting for the host, as a second
    // Ctrl-C does in batch mode. Nothing of this process outlives it.
    int code = chosen ? kExitSuccess : exitCode;
    try {
      if (chosen) printChosen();
    } catch (const ToolError& error) {
      ReportMessage(error.what());
      code = error.exitCode();
    }
    std::fflush(nullptr);
    _exit(code);
  }
  starter.reset();
  live.reset();
  if (!chosen) return exitCode;
  printChosen();
  const std::string* title = chosen->Find("Title");
  const std::string* location = chosen->Find("Location");
  if (title != nullptr && location != nullptr) {
    RecordChoice(modules.hostRuntime, HistoryPathFor(options), shape.kind, *title, *location,
                 chosenFor);
  }
  return kExitSuccess;
}

}  // namespace palette_search
