/*
 * Turns the tool's arguments into a ParsedCommandLine, which holds either the options of a search
 * or, for --help and --version, a message to print. CLI11 sorts the arguments into plain strings
 * and flags, then ParseCommandLine checks which of them may go together, and the small parsers
 * above it turn the strings into numbers and enum values. A usage mistake found at any of these
 * steps leaves as a UsageError with the tool's own wording.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <string>

#include "tool_error.h"

#ifndef PALETTE_SEARCH_VERSION
// Used when the build does not define the macro; --version then prints "palette-search unknown".
#define PALETTE_SEARCH_VERSION "unknown"
#endif

namespace palette_search {
namespace {

// Begins with a semicolon because it is appended to a message that has no full stop.
const char kUsageHint[] = "; run 'palette-search --help' for the usage";

// A decimal count from 0 to 4294967295. Other number forms (sign, hexadecimal, octal,
// blanks) are refused rather than read in a way the user did not mean.
uint32_t ParseCount(const std::string& option, const std::string& text) {
  // Ten digits are enough for 4294967295 and keep std::stoull from overflowing: the largest text
  // let through is 9999999999. Leading zeros count towards the ten.
  bool digits = !text.empty() && text.size() <= 10;
  for (const char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  const unsigned long long value = digits ? std::stoull(text) : 0;
  // Ten digits can still exceed 32 bits: 4294967296 passes the digit test and is refused here,
  // before the cast could cut it to 0.
  if (!digits || value > UINT32_MAX) {
    throw UsageError(option + " takes a whole number from 0 to 4294967295, not '" + text + "'" +
                     kUsageHint);
  }
  return static_cast<uint32_t>(value);
}

ResultKind ParseKind(const std::string& text) {
  if (text == "control") return ResultKind::kControl;
  if (text == "function") return ResultKind::kFunction;
  if (text == "all") return ResultKind::kControlAndFunction;
  throw UsageError("--kind takes control, function or all, not '" + text + "'" + kUsageHint);
}

OutputFormat ParseFormat(const std::string& text) {
  if (text == "text") return OutputFormat::kText;
  if (text == "xml") return OutputFormat::kXml;
  if (text == "json") return OutputFormat::kJson;
  throw UsageError("--format takes text, xml or json, not '" + text + "'" + kUsageHint);
}

// CLI11's messages start with a capital letter and carry no full stop; ours continue them.
std::string LowerFirst(std::string text) {
  // An upper-case second letter marks a word in capitals, which stays as it is: "The" becomes
  // "the", but "QUERY" is left alone.
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      !(text.size() > 1 && std::isupper(static_cast<unsigned char>(text[1])))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  // Keeps the message on one line even if CLI11 breaks its text.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{
      "Searches the host's palettes for controls and functions through the palette-search "
      "library, as a host application does, and prints the hits.",
      "palette-search"};
  app.footer(
      "Exit codes: 0 the search ran (with or without hits), 1 failure, 2 usage error, "
      "130 interrupted.\nThe libraries are loaded from the folder in $PALETTE_SEARCH_LIB_DIR when "
      "that is set, otherwise from ../lib beside the executable.");
  app.set_version_flag("--version", std::string("palette-search ") + PALETTE_SEARCH_VERSION,
                       "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  // As with most tools, an option given twice takes its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // Counts and choices are read as strings so that ParseCount, ParseKind and ParseFormat decide
  // what is valid, not CLI11's conversions. The defaults set here pass through the same parsers
  // when the option is not given.
  std::string query, queryXmlFile, kind = "all", maxHits = std::to_string(kDefaultMaxHits);
  std::string batchSize, catalogFile, format = "text";
  bool async = false, duplicates = false;
  CLI::Option* queryOption = app.add_option("QUERY", query, "The search term (UTF-8)");
  CLI::Option* queryXmlOption = app.add_option(
      "--query-xml", queryXmlFile, "Search with the query XML in FILE instead of QUERY");
  queryXmlOption->type_name("FILE");
  CLI::Option* kindOption =
      app.add_option("--kind", kind, "What to search: control, function or all (default: all)");
  kindOption->type_name("KIND");
  CLI::Option* duplicatesOption =
      app.add_flag("--duplicates", duplicates, "Include entries whose title is a duplicate");
  // The default in the help text is a literal and does not follow kDefaultMaxHits.
  app.add_option("--max", maxHits, "Stop after N hits; 0 means no limit (default: 20)")
      ->type_name("N");
  app.add_flag("--async", async, "Search on the library's worker thread; hits arrive in batches");
  CLI::Option* batchOption =
      app.add_option("--batch", batchSize,
                     "Hits per batch of an asynchronous search (default: 10); implies "
                     "--async");
  batchOption->type_name("N");
  app.add_option("--catalog", catalogFile,
                 "Load the palette catalog in FILE into the host run-time before searching")
      ->type_name("FILE");
  app.add_option("--format", format, "Output: text, xml or json (default: text)")
      ->type_name("FORMAT");

  // CLI11 reports help and version as exceptions that also derive from ParseError, as
  // ArgumentMismatch does, so the ParseError handler has to come last.
  ParsedCommandLine parsed;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    parsed.message = Message{app.help(), "the help"};
    return parsed;
  } catch (const CLI::CallForVersion& version) {
    parsed.message = Message{std::string(version.what()) + "\n", "the version"};
    return parsed;
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11 says "--max: 1 required N missing"; name the option plainly.
    const std::string text = error.what();
    // From "--max: 1 required N missing" the text before the colon is kept, giving "--max needs a
    // value" and the hint. A mismatch of another form keeps CLI11's wording.
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.rfind("--", 0) == 0 &&
        text.find("missing", colon) != std::string::npos) {
      throw UsageError(text.substr(0, colon) + " needs a value" + kUsageHint);
    }
    throw UsageError(LowerFirst(text) + kUsageHint);
  } catch (const CLI::ParseError& error) {
    throw UsageError(LowerFirst(error.what()) + kUsageHint);
  }

  Options& options = parsed.options;
  // These checks use count(), which tells whether an argument was given, and not its value: an
  // empty QUERY still counts as a search.
  if (queryOption->count() > 0 && queryXmlOption->count() > 0) {
    throw UsageError("QUERY and --query-xml cannot be used together; give one of them");
  }
  if (queryOption->count() == 0 && queryXmlOption->count() == 0) {
    throw UsageError(std::string("no search given; pass a search term as QUERY or a query file "
                                 "with --query-xml") +
                     kUsageHint);
  }
  // Even "--kind all", which equals the default, is refused beside --query-xml. When both options
  // were given, the message names --kind.
  if (queryXmlOption->count() > 0 && (kindOption->count() > 0 || duplicatesOption->count() > 0)) {
    throw UsageError(std::string(kindOption->count() > 0 ? "--kind" : "--duplicates") +
                     " applies only to QUERY; with --query-xml, put it in the query file");
  }
  if (queryOption->count() > 0) options.query = query;
  if (queryXmlOption->count() > 0) options.queryXmlFile = queryXmlFile;
  // An empty FILE given explicitly is passed on rather than treated as no catalog.
  if (!catalogFile.empty() || app.count("--catalog") > 0) options.catalogFile = catalogFile;
  options.kind = ParseKind(kind);
  options.includeDuplicates = duplicates;
  options.maxHits = ParseCount("--max", maxHits);
  options.format = ParseFormat(format);
  options.async = async || batchOption->count() > 0;
  // Without --batch, batchSize keeps the value Options starts with; the empty string must not
  // reach ParseCount, which would refuse it.
  if (batchOption->count() > 0) {
    options.batchSize = ParseCount("--batch", batchSize);
    // ParseCount accepts 0 because --max uses it for "no limit"; a batch needs at least one hit.
    if (options.batchSize == 0) {
      throw UsageError(std::string("--batch takes a whole number from 1 to 4294967295, not '0'") +
                       kUsageHint);
    }
  }
  return parsed;
}

}  // namespace palette_search
