// palette-search -i: the interactive palette, which searches as the user types and prints the
// entry the user chooses.
#ifndef TOOLS_PALETTE_SEARCH_INTERACTIVE_H
#define TOOLS_PALETTE_SEARCH_INTERACTIVE_H

#include <string>

#include "hit_format.h"
#include "library_loader.h"
#include "options.h"
#include "query_xml.h"

namespace palette_search {

// Runs the palette on /dev/tty, starting with `initialTerm` on the query line. Returns 0 after
// printing the chosen entry to standard output in `options.format`, or 130 when the user left
// with Esc or Ctrl-C (nothing printed), or 128 + the signal's number after SIGTERM, SIGHUP or
// SIGQUIT. Throws a ToolError with exit code 2 when there is no terminal.
int RunInteractive(const LoadedModules& modules, const Options& options, const QueryShape& shape,
                   const std::string& initialTerm);

// The hit-list XML of `hit` alone, written by the search client, for the output formats.
std::string SingleHitXml(const SearchClient& client, const Hit& hit);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_INTERACTIVE_H
