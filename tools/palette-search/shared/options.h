// The command line of palette-search.
#ifndef TOOLS_PALETTE_SEARCH_SHARED_OPTIONS_H
#define TOOLS_PALETTE_SEARCH_SHARED_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

#include "shared/list_options.h"
#include "shared/query_xml.h"

namespace palette_search {

enum class OutputFormat { kText, kXml, kJson, kTitle };

inline constexpr uint32_t kDefaultMaxHits = 20;
inline constexpr uint32_t kDefaultBatchSize = 10;
inline constexpr uint32_t kDefaultInteractiveMaxHits = 200;

struct Options {
  std::optional<std::string> query;         // the search term
  std::optional<std::string> queryXmlFile;  // "-": standard input
  // --kind, --duplicates, --keywords (optionA), --whole-words (optionB), --all-categories.
  QueryShape shape;
  uint32_t maxHits = kDefaultMaxHits;  // 0: no limit
  bool async = false;
  uint32_t batchSize = kDefaultBatchSize;
  std::optional<std::string> catalogFile;  // "-": standard input
  bool interactive = false;                // -i: the palette; QUERY, if given, starts it
  OutputFormat format = OutputFormat::kText;
  std::optional<std::string> historyFile;  // --history: instead of the default file
  bool noHistory = false;                  // --no-history: rank by text alone, record nothing
  bool formatGiven = false;  // --format: a list of lines prints its lines unless asked otherwise
  bool maxGiven = false;     // --max: a list of lines prints all its hits unless asked otherwise
  // A list of lines (list_options.h): where the entries come from and the palette's habits.
  ListOptions list;
};

// Text the tool prints instead of searching: the help or the version.
struct Message {
  std::string text;
  std::string what;  // names the text in a write error: "the help", "the version"
};

// What the command line asks for: a search, or a message to print before exiting with 0.
struct ParsedCommandLine {
  Options options;
  std::optional<Message> message;
};

// Throws a usage error (exit code 2) for a command line that names no search, names two, or
// has an option or value the tool does not know: an unknown option is named, with the closest
// known one; an option without its value is named. `-` as FILE means standard input.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace palette_search

#endif  // TOOLS_PALETTE_SEARCH_SHARED_OPTIONS_H
