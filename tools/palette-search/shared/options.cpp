/*
 * Turns the command line into a ParsedCommandLine. The words pass through SpellDigitFlags, which
 * rewrites -1 and -0, then CheckOptionWords, which refuses unknown options and missing values, and
 * then CLI11, which fills local strings and flags. Only after that are combinations checked and
 * the strings converted into Options. The helpers look names up in the same CLI::App that parses,
 * so the options must be registered before any word is examined. Bad input leaves as a UsageError,
 * while help and version come back as a message.
 */
#include "shared/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "shared/tool_error.h"

#ifndef PALETTE_SEARCH_VERSION
// Stands in when the build does not define the version.
#define PALETTE_SEARCH_VERSION "unknown"
#endif

namespace palette_search {
namespace {

const char kUsageHint[] = "; run 'palette-search --help' for the usage";

// A decimal count from `minimum` to 4294967295. Other number forms (sign, hexadecimal, a
// leading zero that could be meant as octal, blanks) are refused rather than read in a way the
// user did not mean; every refusal states the same range.
uint32_t ParseCount(const std::string& option, const std::string& text, uint32_t minimum) {
  // An empty text starts out false and so is refused. The cast matters because isdigit is
  // undefined for a negative char, which a UTF-8 byte can be.
  bool digits = !text.empty();
  for (const char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  const bool leadingZero = digits && text.size() > 1 && text[0] == '0';
  // Eleven digits without a leading zero are beyond the range already.
  const bool inRange =
      digits && !leadingZero && text.size() <= 10 && std::stoull(text) <= UINT32_MAX;
  // Both stoull calls see at most ten digits, so neither can throw for overflow. "4294967296" has
  // ten digits and fails the UINT32_MAX comparison; "007" is stopped by its leading zero, while a
  // plain "0" passes and is left to `minimum`.
  const unsigned long long value = inRange ? std::stoull(text) : 0;
  if (!inRange || value < minimum) {
    throw UsageError(
        option + " takes a whole number from " + std::to_string(minimum) + " to 4294967295, not '" +
        text + "'" +
        (leadingZero ? " (a leading zero is refused, as it may be meant as octal)" : "") +
        kUsageHint);
  }
  return static_cast<uint32_t>(value);
}

// The match is exact, so "Control" is refused as well.
typs::ResultKind ParseKind(const std::string& text) {
  if (text == "control") return typs::ResultKind::kControl;
  if (text == "function") return typs::ResultKind::kFunction;
  if (text == "all") return typs::ResultKind::kControlAndFunction;
  throw UsageError("--kind takes control, function or all, not '" + text + "'" + kUsageHint);
}

// The output formats by their names on the command line, the default first: the parser, the
// help and the usage error all read this table.
struct FormatName {
  const char* name;
  OutputFormat format;
};
// The first row must stay the default: ParseCommandLine takes both the initial format and the
// default named in the help from index 0.
constexpr FormatName kFormatNames[] = {
    {"text", OutputFormat::kText},
    {"xml", OutputFormat::kXml},
    {"json", OutputFormat::kJson},
    {"title", OutputFormat::kTitle},
};

// The names as a sentence lists them: "text, xml or json".
std::string FormatNameList() {
  std::string list;
  const size_t count = std::size(kFormatNames);
  for (size_t i = 0; i < count; ++i) {
    // The separator goes before each name but the first, and the last gets " or ", so the four
    // rows give "text, xml, json or title".
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += kFormatNames[i].name;
  }
  return list;
}

OutputFormat ParseFormat(const std::string& text) {
  for (const FormatName& f : kFormatNames) {
    if (text == f.name) return f.format;
  }
  throw UsageError("--format takes " + FormatNameList() + ", not '" + text + "'" + kUsageHint);
}

// CLI11's messages start with a capital letter and carry no full stop; ours continue them.
std::string LowerFirst(std::string text) {
  // A word that starts with two capitals is taken for an abbreviation and kept. "Could not"
  // becomes "could not", and a message that starts with "--max" is left as it is.
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      !(text.size() > 1 && std::isupper(static_cast<unsigned char>(text[1])))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  // Line breaks become blanks, so that the message and the usage hint after it stay on one line.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// The edit distance of two short option names, for "did you mean".
size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the Levenshtein table is enough. After round i, row[j] is the distance between the
  // first i characters of `a` and the first j of `b`; before the first round that is j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's value for column j - 1, which the inner loop has already
    // overwritten in `row` by the time it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices are dropping a character of `a`, adding one of `b`, and replacing one,
      // which is free when both are equal. "maxx" against "max" ends at 1, for the one x dropped.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option that `name` ("--max", "-h") names, or null.
const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
  // Expects a name of at least one character that starts with a dash; substr would throw on an
  // empty one.
  const bool isLong = name.rfind("--", 0) == 0;
  const std::string bare = name.substr(isLong ? 2 : 1);
  // A word such as "--=5" arrives here as "--", has no name left, and is then reported as unknown.
  if (bare.empty()) return nullptr;
  for (const CLI::Option* option : app.get_options()) {
    if (isLong ? option->check_lname(bare) : option->check_sname(bare)) return option;
  }
  return nullptr;
}

// CLI11 gives a flag an expected maximum of 0 values, so anything else takes one.
bool TakesValue(const CLI::Option* option) { return option->get_expected_max() != 0; }

// The known long option closest to an unknown `name`: for "-m" one that starts with "m", for
// "--maxx" one within two edits (or that starts with what was typed); empty when none is close.
std::string ClosestOption(const CLI::App& app, const std::string& name) {
  const bool isLong = name.rfind("--", 0) == 0;
  const std::string bare = name.substr(isLong ? 2 : 1);
  std::string best;
  // One more than the largest distance accepted. Only a strictly smaller distance replaces the
  // best, so among equals the option registered first wins.
  size_t bestDistance = 3;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& candidate : option->get_lnames()) {
      size_t distance = bestDistance;
      if (!isLong) {
        // Only the first letter counts for a short option: "-k" suggests --kind, which is
        // registered before --keywords.
        if (candidate.rfind(bare.substr(0, 1), 0) == 0) distance = 0;
      } else if (bare.size() >= 2 && candidate.rfind(bare, 0) == 0) {
        // Without this, "--key" would find nothing, as it is five edits away from "keywords". Two
        // letters are required, since a single one says too little about which option was meant.
        distance = 0;
      } else {
        distance = EditDistance(bare, candidate);
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = "--" + candidate;
      }
    }
  }
  return best;
}

// Never returns, so CheckOptionWords may use its `option` pointer without a further null test
// after calling this.
[[noreturn]] void ThrowUnknownOption(const CLI::App& app, const std::string& name) {
  const std::string closest = ClosestOption(app, name);
  throw UsageError("unknown option '" + name + "'" +
                   (closest.empty() ? "" : " (did you mean '" + closest + "'?)") +
                   "; a search term that starts with '-' goes after '--', as in "
                   "'palette-search -- " +
                   name + "'" + kUsageHint);
}

// What follows an option that takes a value is an option itself, not the value: a lone "--x"
// word or a known short option. "-" (standard input) and "-1" (refused later as a count) are
// values.
bool LooksLikeOption(const CLI::App& app, const std::string& word) {
  // The length test keeps a bare "--" out of this case. In the next one, a short option that is
  // not registered, such as "-x", counts as a value.
  if (word.size() > 2 && word.rfind("--", 0) == 0) return true;
  return word.size() == 2 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1])) &&
         FindOption(app, word) != nullptr;
}

// fzf's "-1" and "-0" as the long options they stand for, where a word of their own is not the
// value of the option before it ("--max -1" stays a count, refused as such).
std::vector<std::string> SpellDigitFlags(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> words;
  // True while the next word belongs to the option before it. In "-i -1 --max -1", the first -1
  // becomes --select-1; --max then sets this, and the second -1 stays as typed.
  bool value = false;
  bool terms = false;  // after "--"
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i] != nullptr ? argv[i] : "";
    if (i > 0 && !terms && !value) {
      if (word == "-1") word = "--select-1";
      if (word == "-0") word = "--exit-0";
    }
    if (word == "--") terms = true;
    const CLI::Option* option = nullptr;
    // A word with "=" carries its own value, so after "--max=5" the next word is free to be a flag
    // again.
    if (i > 0 && !terms && !value && word.size() >= 2 && word[0] == '-' &&
        word.find('=') == std::string::npos) {
      // Of a run of short flags, only the first two characters are looked up, as "-m" for "-mi".
      option = FindOption(app, word.rfind("--", 0) == 0 ? word : word.substr(0, 2));
    }
    value =
        option != nullptr && TakesValue(option) && (word.rfind("--", 0) == 0 || word.size() == 2);
    words.push_back(std::move(word));
  }
  return words;
}

// Checks the words of the command line for what CLI11 reports unclearly: an unknown option
// (CLI11 lists it among the unexpected words, after the value it swallowed) and an option whose
// value is missing (CLI11 takes the next option as the value, or reports a later word).
void CheckOptionWords(const CLI::App& app, int argc, const char* const* argv) {
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i] != nullptr ? argv[i] : "";
    if (word == "--") return;
    if (word.size() < 2 || word[0] != '-') continue;  // QUERY, a value, or "-"
    if (word[1] == '-') {
      const size_t equals = word.find('=');
      // Without "=", `equals` is npos and substr returns the whole word.
      const std::string name = word.substr(0, equals);
      const CLI::Option* option = FindOption(app, name);
      if (option == nullptr) ThrowUnknownOption(app, name);
      // "--max --kind all" stops here with "--max needs a value"; otherwise CLI11 would take
      // --kind as the count.
      if (TakesValue(option) && equals == std::string::npos &&
          (i + 1 >= argc || LooksLikeOption(app, argv[i + 1]))) {
        throw UsageError(name + " needs a value" + kUsageHint);
      }
      // Steps over the value, so that the -1 in "--max -1" is not looked up as an option.
      // ParseCount refuses it later with the range in its message.
      if (TakesValue(option) && equals == std::string::npos) ++i;
      continue;
    }
    // "-abc": short flags in a row; a short option with a value takes the rest of the word.
    for (size_t k = 1; k < word.size(); ++k) {
      // Each letter is looked up by itself: "-iz" passes at i and is then reported as the unknown
      // option '-z'.
      const std::string name = std::string("-") + word[k];
      const CLI::Option* option = FindOption(app, name);
      if (option == nullptr) ThrowUnknownOption(app, k == 1 ? word.substr(0, 2) : name);
      if (!TakesValue(option)) continue;
      // An option at the end of the word takes the next word as its value. Anywhere else the rest
      // of this word is the value, and the break below keeps its letters from being read as flags.
      if (k + 1 == word.size()) {
        if (i + 1 >= argc || LooksLikeOption(app, argv[i + 1])) {
          throw UsageError(name + " needs a value" + kUsageHint);
        }
        ++i;
      }
      break;
    }
  }
}

}  // namespace

Height ParseHeight(const std::string& text) {
  Height height;
  std::string digits = text;
  if (!digits.empty() && digits.back() == '%') {
    height.percent = true;
    digits.pop_back();
  }
  // Nine digits at most keep stoul from throwing and the result inside uint32_t. "%" alone leaves
  // no digits and is refused.
  bool valid = !digits.empty() && digits.size() <= 9;
  for (const char c : digits) valid = valid && std::isdigit(static_cast<unsigned char>(c));
  if (valid) height.value = static_cast<uint32_t>(std::stoul(digits));
  // `value` is still 0 when the text was not valid. "40%" passes as 40 with `percent` set, "200"
  // passes as rows, and "0" and "101%" are refused.
  if (!valid || height.value == 0 || (height.percent && height.value > 100)) {
    throw UsageError(
        "--height takes a number of rows from 1 or a percentage from 1% to 100%, "
        "not '" +
        text + "'" + kUsageHint);
  }
  return height;
}

// Registers the options, examines and parses the words, checks the combinations, then fills the
// result, in that order. A request for help or the version returns early, before the checks, so it
// needs no QUERY and leaves the options at their defaults.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{
      "Searches the host's palettes for controls and functions through the palette-search "
      "library, as a host application does, and prints the hits.",
      "palette-search"};
  app.footer(
      "Exit status: 0 hits were printed, 1 the search found none, 2 an error (usage or "
      "failure), 130 interrupted.\n"
      "A FILE of '-' is standard input.\n"
      "The libraries are loaded from the folder in $PALETTE_SEARCH_LIB_DIR when that is set, "
      "otherwise from ../lib beside the executable.\n"
      "\n"
      "Examples:\n"
      "  palette-search add                           at most 20 hits, built-in catalog\n"
      "  palette-search --kind function --max 0 arr   every function matching 'arr'\n"
      "  palette-search --keywords --format json sum  keywords too, as JSON\n"
      "  palette-search --catalog - --batch 2 add <my.catalog\n"
      "  palette-search -i --format json              search as you type; Enter prints the choice\n"
      "  palette-search -i -m --height 40% <list.txt  pick lines; Tab marks, Enter prints\n"
      "\n"
      "Standard input that is a pipe or a file (and that no --catalog or --query-xml - reads) is\n"
      "a list of lines to search, as with --lines: 'ls | palette-search -i'.\n");
  app.set_version_flag("--version", std::string("palette-search ") + PALETTE_SEARCH_VERSION,
                       "Print the version and exit");
  app.set_help_flag("-h,--help", "Print this help and exit");
  // As with most tools, an option given twice takes its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // Numbers, kind and format are kept as text, so that CLI11 does not convert them and the
  // functions above decide what is accepted and how a refusal is worded. The default for --max
  // goes through ParseCount too.
  std::string query, queryXmlFile, kind = "all", maxHits = std::to_string(kDefaultMaxHits);
  std::string batchSize, catalogFile, format = kFormatNames[0].name;
  bool async = false, duplicates = false, keywords = false, wholeWords = false;
  bool allCategories = false, interactive = false;
  // The app owns the options; the pointers are kept for count(), which tells an option that was
  // given from one whose variable still holds its default.
  CLI::Option* queryOption = app.add_option("QUERY", query, "The search term (UTF-8)");
  CLI::Option* interactiveOption =
      app.add_flag("-i,--interactive", interactive,
                   "Search as you type in a palette on the terminal; Enter prints the chosen entry "
                   "(QUERY, if given, starts the query line)");
  CLI::Option* queryXmlOption =
      app.add_option("--query-xml", queryXmlFile,
                     "Search with the query XML in FILE ('-': standard input) instead of QUERY");
  queryXmlOption->type_name("FILE");
  CLI::Option* kindOption =
      app.add_option("--kind", kind, "What to search: control, function or all (default: all)");
  kindOption->type_name("KIND");
  CLI::Option* duplicatesOption =
      app.add_flag("--duplicates", duplicates, "Include entries whose title is a duplicate");
  CLI::Option* keywordsOption =
      app.add_flag("--keywords", keywords, "Match the entries' keywords as well as their titles");
  CLI::Option* wholeWordsOption =
      app.add_flag("--whole-words", wholeWords, "Match whole words only, no prefixes or initials");
  CLI::Option* allCategoriesOption = app.add_flag("--all-categories", allCategories,
                                                  "Include the categories that the catalog hides");
  CLI::Option* maxOption = app.add_option(
      "--max", maxHits, "Stop after N hits; 0 means no limit (default: 20; 200 with -i)");
  maxOption->type_name("N");
  app.add_flag("--async", async, "Search on the library's worker thread; hits arrive in batches");
  CLI::Option* batchOption =
      app.add_option("--batch", batchSize,
                     "Hits per batch of an asynchronous search (default: 10); implies "
                     "--async");
  batchOption->type_name("N");
  app.add_option("--catalog", catalogFile,
                 "Load the palette catalog in FILE ('-': standard input) into the host run-time "
                 "before searching")
      ->type_name("FILE");
  app.add_option("--format", format,
                 "Output: " + FormatNameList() + " (default: " + kFormatNames[0].name + ")")
      ->type_name("FORMAT");
  std::string historyFile;
  bool noHistory = false;
  CLI::Option* historyOption =
      app.add_option("--history", historyFile,
                     "Rank and record choices with the history in FILE (default: "
                     "$XDG_STATE_HOME/palette-search/history)")
          ->type_name("FILE");
  CLI::Option* noHistoryOption =
      app.add_flag("--no-history", noHistory, "Rank by text alone and record no choice");

  bool lines = false, read0 = false, multi = false, printQuery = false, selectOne = false;
  bool exitZero = false;
  std::string lineLimit, height;
  app.add_flag("--lines", lines,
               "Search the lines of standard input, each an entry whose title is the line (the "
               "default when standard input is a pipe or a file and no catalog reads it)");
  app.add_flag("--read0", read0, "As --lines, with lines separated by NUL, as find -print0 gives");
  CLI::Option* lineLimitOption =
      app.add_option("--line-limit", lineLimit,
                     "Read at most N lines (default and most: the run-time's limit, 10000000)");
  lineLimitOption->type_name("N");
  app.add_flag("-m,--multi", multi,
               "With -i: Tab marks an entry and moves down, Shift-Tab marks and moves up; "
               "Enter prints every marked entry");
  app.add_option("--height", height,
                 "With -i: draw the palette in N rows (or N% of the terminal) below the "
                 "cursor instead of the whole screen, and clear them at exit")
      ->type_name("N[%]");
  app.add_flag("--print-query", printQuery, "With -i: print the query line before the choice");
  app.add_flag("--select-1", selectOne,
               "With -i (also -1): when the first query has exactly one hit, print it without "
               "opening the palette");
  app.add_flag("--exit-0", exitZero,
               "With -i (also -0): when the first query has no hit, exit with 1 at once");

  ParsedCommandLine parsed;
  const std::vector<std::string> words = SpellDigitFlags(app, argc, argv);
  // These point into the strings of `words`, which must stay unchanged and alive until the parse
  // is over. From here on, argc and argv mean the rewritten words.
  std::vector<const char*> wordPointers;
  for (const std::string& word : words) wordPointers.push_back(word.c_str());
  argc = static_cast<int>(wordPointers.size());
  argv = wordPointers.data();
  try {
    // Runs before the parse, so its clearer errors win. It also means that an unknown option next
    // to --help is an error and does not print the help.
    CheckOptionWords(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CLI11 reports help and version by throwing. Both types derive from ParseError, as do the two
    // mismatch types below, so the general handler has to stay last.
    parsed.message = Message{app.help(), "the help"};
    return parsed;
  } catch (const CLI::CallForVersion& version) {
    parsed.message = Message{std::string(version.what()) + "\n", "the version"};
    return parsed;
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11 says "--max: 1 required N missing"; name the option plainly.
    const std::string text = error.what();
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.rfind("--", 0) == 0 &&
        text.find("missing", colon) != std::string::npos) {
      // Keeps the part before the colon, so the message above becomes "--max needs a value".
      throw UsageError(text.substr(0, colon) + " needs a value" + kUsageHint);
    }
    throw UsageError(LowerFirst(text) + kUsageHint);
  } catch (const CLI::ExtrasError&) {
    // CheckOptionWords let no unknown option through, so the extra words are search terms.
    throw UsageError(std::string("more than one QUERY given; put a search term of several "
                                 "words in quotes, as in 'palette-search \"add array\"'") +
                     kUsageHint);
  } catch (const CLI::ParseError& error) {
    throw UsageError(LowerFirst(error.what()) + kUsageHint);
  }

  Options& options = parsed.options;
  options.interactive = interactiveOption->count() > 0;
  // Comes before the general check of QUERY against --query-xml, so that a user of -i gets the
  // message that fits.
  if (options.interactive && queryXmlOption->count() > 0) {
    throw UsageError(
        "--query-xml cannot be used with -i, which builds its query from what is "
        "typed; give the first term as QUERY instead");
  }
  if (queryOption->count() > 0 && queryXmlOption->count() > 0) {
    throw UsageError("QUERY and --query-xml cannot be used together; give one of them");
  }
  // The palette may open with an empty query line, so only a search without -i must be given a
  // term or a query file.
  if (!options.interactive && queryOption->count() == 0 && queryXmlOption->count() == 0) {
    throw UsageError(std::string("no search given; pass a search term as QUERY or a query file "
                                 "with --query-xml") +
                     kUsageHint);
  }
  if (queryXmlOption->count() > 0) {
    // These options shape a query built from QUERY. The test is whether they were given and not
    // what they say, so even "--kind all", which equals the default, is refused beside
    // --query-xml.
    for (const CLI::Option* shaping :
         {kindOption, duplicatesOption, keywordsOption, wholeWordsOption, allCategoriesOption}) {
      if (shaping->count() > 0) {
        throw UsageError(shaping->get_name() +
                         " applies only to QUERY; with --query-xml, put it in the query file");
      }
    }
  }
  // Standard input can be read to its end only once, so just one of the two may be "-".
  if (queryXmlFile == "-" && catalogFile == "-" && app.count("--catalog") > 0) {
    throw UsageError(
        "--query-xml and --catalog cannot both read standard input; give one of "
        "them a file");
  }
  if (historyOption->count() > 0 && noHistoryOption->count() > 0) {
    throw UsageError("--history and --no-history cannot be used together; give one of them");
  }
  if (historyOption->count() > 0) {
    // An empty FILE counts as given, so it is refused here and does not fall back to the default
    // path.
    if (historyFile.empty()) throw UsageError(std::string("--history needs a FILE") + kUsageHint);
    options.historyFile = historyFile;
  }
  options.noHistory = noHistoryOption->count() > 0;
  // This and the next two fields are set only for options that were given; otherwise they keep the
  // defaults of Options.
  if (queryOption->count() > 0) options.query = query;
  if (queryXmlOption->count() > 0) options.queryXmlFile = queryXmlFile;
  if (!catalogFile.empty() || app.count("--catalog") > 0) options.catalogFile = catalogFile;
  options.shape.kind = ParseKind(kind);
  options.shape.includeDuplicates = duplicates;
  options.shape.matchKeywords = keywords;
  options.shape.wholeWords = wholeWords;
  options.shape.allCategories = allCategories;
  // The minimum is 0 because 0 means no limit. This must come before the palette's own default
  // below, which replaces the result when --max was not given.
  options.maxHits = ParseCount("--max", maxHits, 0);
  // A palette scrolls: it takes more hits than a printed list, though not without limit, so
  // that a short query over a large catalog stays quick.
  if (options.interactive && maxOption->count() == 0) options.maxHits = kDefaultInteractiveMaxHits;
  options.format = ParseFormat(format);
  // The value alone cannot tell: "--format text" and no --format at all both end as kText. The
  // same goes for --max 20 and the field after this one.
  options.formatGiven = app.count("--format") > 0;
  options.maxGiven = maxOption->count() > 0;
  ListOptions& list = options.list;
  list.read0 = read0;
  // --read0 alone also makes the input a list, so the checks below need to test only this field.
  list.lines = lines || read0;
  if (app.count("--line-limit") > 0) {
    // The minimum is 1 because a lineLimit of 0 stands for the run-time's own limit, which is what
    // stays when the option is absent.
    list.lineLimit = ParseCount("--line-limit", lineLimit, 1);
  }
  list.multi = multi;
  if (app.count("--height") > 0) list.height = ParseHeight(height);
  list.printQuery = printQuery;
  list.selectOne = selectOne;
  list.exitZero = exitZero;
  // Only an explicit --lines or --read0 counts here. Whether a pipe on standard input is a list is
  // not decided in this function, so a piped input beside --catalog raises no error at this point.
  if (list.lines && app.count("--catalog") > 0) {
    throw UsageError(
        "--lines (or --read0) and --catalog cannot be used together; give one of them");
  }
  // A query file with a name of its own goes together with --lines; only "-" competes for the same
  // input.
  if (list.lines && queryXmlFile == "-" && queryXmlOption->count() > 0) {
    throw UsageError(
        "--lines (or --read0) and --query-xml - cannot both read standard input; give the "
        "query a file");
  }
  // --batch switches to the asynchronous search even without --async. Its minimum is 1, and
  // batchSize keeps its default when the option is absent.
  options.async = async || batchOption->count() > 0;
  if (batchOption->count() > 0) {
    options.batchSize = ParseCount("--batch", batchSize, 1);
  }
  return parsed;
}

}  // namespace palette_search
