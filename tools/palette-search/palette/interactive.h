// palette-search -i: the interactive palette, which searches as the user types and prints the
// entry the user chooses.
#ifndef TOOLS_PALETTE_SEARCH_PALETTE_INTERACTIVE_H
#define TOOLS_PALETTE_SEARCH_PALETTE_INTERACTIVE_H

#include <string>
#include <vector>

#include "lines/line_reader.h"
#include "output/hit_format.h"
#include "palette/terminal.h"
#include "shared/library_loader.h"
#include "shared/options.h"
#include "shared/query_xml.h"

namespace palette_search {

// Runs the palette on /dev/tty, starting with `initialTerm` on the query line. Returns 0 after
// printing the chosen entries to standard output (a list's lines as they came, otherwise in
// `options.format`), 1 when -0 found no hit, or 130 when the user left with Esc or Ctrl-C
// (nothing printed), or 128 + the signal's number after SIGTERM, SIGHUP or SIGQUIT. Throws a
// ToolError with exit code 2 when there is no terminal. With `lines`, the entries are the lines
// it reads, searched again as more arrive; `lineWake` is the pipe its progress wakes.
int RunInteractive(const LoadedModules& modules, const Options& options,
                   const std::string& initialTerm, LineReader* lines,
                   const WakePipe* lineWake = nullptr);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_PALETTE_INTERACTIVE_H
