// palette-search: runs one palette search through libTYPaletteSearch.so, loaded the way a host
// loads it, and prints the hits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "batch/search_runner.h"
#include "lines/line_reader.h"
#include "output/line_output.h"
#include "output/output_sink.h"
#include "palette/interactive.h"
#include "palette/terminal.h"
#include "shared/checked_output.h"
#include "shared/history.h"
#include "shared/library_loader.h"
#include "shared/options.h"
#include "shared/query_xml.h"
#include "shared/safe_text.h"
#include "shared/tool_error.h"

namespace palette_search {
namespace {

// Whether the tool was started with standard input closed (it then holds /dev/null).
bool gStandardInputClosed = false;

void LoadCatalog(const HostRuntime& runtime, const std::string& path) {
  const bool standardInput = path == "-";
  if (standardInput && gStandardInputClosed) {
    throw Failure(
        "cannot load the catalog: standard input is closed; give the catalog on "
        "standard input or name its file");
  }
  // The run-time reads a path; standard input is the one of this process.
  const std::string file = standardInput ? "/dev/stdin" : path;
  char error[1024] = "";
  if (runtime.loadCatalog(file.c_str(), error, sizeof error) != 0) {
    std::string reason = error[0] != '\0' ? error : "the host run-time gave no reason";
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
    if (standardInput && reason.rfind(file + ":", 0) == 0) {
      reason = "standard input:" + reason.substr(file.size() + 1);
    }
    throw Failure("cannot load the catalog: " + reason + "; fix the file or omit --catalog");
  }
}

// A standard stream the tool was started without gets /dev/null, opened the wrong way round, so
// that the descriptor cannot be handed to a file, pipe or eventfd that the libraries open later
// (the hits would be written into it), and a write to standard output still fails, with "Bad
// file descriptor".
void ReserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free descriptor, which is `fd`, the lower ones being open.
      if (open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd) return;
      if (fd == STDIN_FILENO) gStandardInputClosed = true;
    }
  }
}

// Whether standard input holds a list of lines: asked for, or a pipe, file or socket that no
// catalog or query file reads. A terminal or a device (/dev/null: cron, CI, `</dev/null`) is none,
// so that a search of the built-in catalog run from a script behaves as before.
bool ReadsLines(const Options& options) {
  if (options.list.lines) return true;
  if (options.catalogFile || (options.queryXmlFile && *options.queryXmlFile == "-")) return false;
  if (gStandardInputClosed) return false;
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || S_ISSOCK(status.st_mode);
}

std::unique_ptr<LineReader> StartLines(const LoadedModules& modules, const Options& options,
                                       std::function<void()> progress) {
  if (gStandardInputClosed) {
    throw Failure(
        "cannot read the lines: standard input is closed; give the lines on standard "
        "input");
  }
  return std::make_unique<LineReader>(modules.hostRuntime, STDIN_FILENO,
                                      options.list.read0 ? '\0' : '\n', options.list.lineLimit,
                                      std::move(progress));
}

// The batch search of a list of lines, as fzf --filter: every hit of the whole input, best
// first, each line printed as it came.
int RunLinesBatch(const LoadedModules& modules, Options options, const std::string& fileQueryXml) {
  const std::unique_ptr<LineReader> lines = StartLines(modules, options, nullptr);
  lines->WaitForEnd();
  const LineProgress progress = lines->Progress();
  if (!progress.problem.empty()) throw Failure(progress.problem);
  if (progress.full) std::fputs(LineLimitNotice(lines->limit()).c_str(), stderr);
  options.shape.includeDuplicates = true;
  const bool fromFile = !options.query;
  const std::string queryXml =
      fromFile ? fileQueryXml : BuildQueryXml(*options.query, options.shape);
  const std::string origin =
      fromFile ? "the query file '" + *options.queryXmlFile + "'" : "the query built from QUERY";
  CheckQueryUsable(modules.client, queryXml, origin,
                   fromFile ? QuerySource::kUserFile : QuerySource::kBuiltFromTerm);
  if (!options.maxGiven) options.maxHits = 0;
  // In batches, so that no hit list is larger than the search client reads at once.
  if (!options.async) {
    options.async = true;
    options.batchSize = kLinesBatchSize;
  }
  const auto sink = options.formatGiven && options.format != OutputFormat::kTitle
                        ? MakeOutputSink(options.format, modules.client, stdout)
                        : MakeParallelLineSink(modules.client, lines.get(), stdout);
  RunSearch(modules, options, queryXml, origin, *sink);
  FlushChecked(stdout, "the hits");
  return sink->HitCount() > 0 ? kExitSuccess : kExitNoHits;
}

int Run(int argc, const char* const* argv) {
  const ParsedCommandLine commandLine = ParseCommandLine(argc, argv);
  if (commandLine.message) {
    WriteChecked(stdout, commandLine.message->text, commandLine.message->what);
    FlushChecked(stdout, commandLine.message->what);
    return kExitSuccess;
  }
  const Options& options = commandLine.options;

  // Read what the user gave before loading anything, so that their mistakes come first.
  std::string queryXml, origin;
  QuerySource source = QuerySource::kUserFile;
  const bool lines = ReadsLines(options);
  if (options.interactive) {
    const LoadedModules modules = LoadModules(ModuleFolder());
    modules.library.setTYRTModule(modules.hostRuntime.module);
    if (options.catalogFile) LoadCatalog(modules.hostRuntime, *options.catalogFile);
    // A list of lines is no catalog whose entries a person comes back to: ranked by text alone,
    // and no choice of it recorded.
    if (!lines) AttachHistory(modules.hostRuntime, HistoryPathFor(options), true);
    const std::string term = options.query.value_or("");
    CheckQueryUsable(modules.client, BuildQueryXml(term, options.shape),
                     "the query built from QUERY", QuerySource::kBuiltFromTerm);
    if (!lines) return RunInteractive(modules, options, term, nullptr);
    if (isatty(STDIN_FILENO) == 1) {
      throw UsageError(
          "--lines with -i reads the lines from standard input, which is the terminal the "
          "palette reads keys from; pipe the lines in, as in 'ls | palette-search -i'");
    }
    Options lineOptions = options;
    lineOptions.shape.includeDuplicates = true;
    WakePipe wake;
    const std::unique_ptr<LineReader> reader =
        StartLines(modules, options, [&wake] { wake.Notify(); });
    return RunInteractive(modules, lineOptions, term, reader.get(), &wake);
  }
  if (lines) {
    // A query file is read first, as its mistakes come before the lines' (standard input is
    // the lines', never the query's, here).
    const std::string fileQueryXml =
        options.queryXmlFile ? ReadQueryFile(*options.queryXmlFile) : std::string();
    const LoadedModules modules = LoadModules(ModuleFolder());
    modules.library.setTYRTModule(modules.hostRuntime.module);
    return RunLinesBatch(modules, options, fileQueryXml);
  }
  if (options.queryXmlFile) {
    if (*options.queryXmlFile == "-" && gStandardInputClosed) {
      throw Failure(
          "cannot read the query XML: standard input is closed; give it on standard "
          "input or name its file");
    }
    queryXml = ReadQueryFile(*options.queryXmlFile);
    origin = *options.queryXmlFile == "-" ? "the query on standard input"
                                          : "the query file '" + *options.queryXmlFile + "'";
  } else {
    queryXml = BuildQueryXml(*options.query, options.shape);
    origin = "the query built from QUERY";
    source = QuerySource::kBuiltFromTerm;
  }

  const LoadedModules modules = LoadModules(ModuleFolder());
  modules.library.setTYRTModule(modules.hostRuntime.module);
  if (options.catalogFile) LoadCatalog(modules.hostRuntime, *options.catalogFile);
  // A batch search ranks with the history but records nothing.
  AttachHistory(modules.hostRuntime, HistoryPathFor(options), false);

  // The library answers an unusable query with silence (and, asynchronously, with no callback
  // at all), so the tool checks the query first.
  CheckQueryUsable(modules.client, queryXml, origin, source);

  const auto sink = MakeOutputSink(options.format, modules.client, stdout);
  RunSearch(modules, options, queryXml, origin, *sink);
  FlushChecked(stdout, "the hits");
  if (sink->HitCount() > 0) return kExitSuccess;

  // Hidden categories are the one filter a user may not know of: say when it took every hit.
  if (options.query && !options.shape.allCategories) {
    QueryShape everyCategory = options.shape;
    everyCategory.allCategories = true;
    if (AnyHits(modules, BuildQueryXml(*options.query, everyCategory))) {
      std::fputs(
          "palette-search: every match is in a category that the catalog hides; "
          "--all-categories shows them.\n",
          stderr);
    }
  }
  return kExitNoHits;
}

}  // namespace
}  // namespace palette_search

int main(int argc, char** argv) {
  using palette_search::ToolError;
  palette_search::ReserveStandardDescriptors();
  try {
    return palette_search::Run(argc, argv);
  } catch (const ToolError& error) {
    std::fflush(stdout);
    palette_search::ReportMessage(error.what());
    return error.exitCode();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    palette_search::ReportMessage(std::string("unexpected failure: ") + error.what() +
                                  "; please report it");
    return palette_search::kExitFailure;
  }
}
