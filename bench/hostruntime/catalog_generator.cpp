// Writes a palette catalog of N entries with palette-like titles ("Build Array", "Read From Text
// File"), namesakes in other locations and a few titles beyond ASCII, and the same titles one a
// line for the peers. The output depends on the arguments alone: the same N gives the same bytes
// anywhere. With "localized", one word in three comes from beyond ASCII, as in a catalog of
// translated titles, so that nearly every title is folded when it is read.
//
// Usage: catalog_generator N CATALOG_FILE TITLES_FILE [localized]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
 public:
  // Each call moves the state on by a fixed odd step, modulo 2^64, and mixes a copy of it. All
  // choices share this one stream, so adding, removing or reordering a single draw changes
  // everything generated after it.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be 0, since it is the divisor.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  // Takes one draw whatever p is; 0 is never true and 100 always is.
  bool Percent(unsigned p) { return Below(100) < p; }
  // The list must not be empty. The result refers into the list and lives as long as it does.
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  // The fixed seed is what makes two runs with the same arguments agree.
  uint64_t state_ = 0x5EED;
};

using Words = std::vector<std::string_view>;

// A word is picked by its index modulo the list's size, so adding, removing or moving a word in
// any of these lists changes the generated catalog. No word may hold '|', ',' or '/', which
// separate the columns, keywords and folders of a line.
const Words kVerbs = {
    "Build",      "Read",          "Write",       "Open",      "Close",     "Get",     "Set",
    "Add",        "Subtract",      "Multiply",    "Divide",    "Convert",   "Format",  "Scan",
    "Search",     "Replace",       "Split",       "Join",      "Insert",    "Delete",  "Index",
    "Sort",       "Reverse",       "Rotate",      "Shift",     "Create",    "Destroy", "Release",
    "Obtain",     "Wait",          "Flush",       "Enqueue",   "Dequeue",   "Clear",   "Reset",
    "Initialize", "Start",         "Stop",        "Abort",     "Configure", "Enable",  "Disable",
    "Register",   "Unregister",    "Trigger",     "Acquire",   "Generate",  "Filter",  "Smooth",
    "Integrate",  "Differentiate", "Interpolate", "Resample",  "Decimate",  "Merge",   "Compare",
    "Match",      "Parse",         "Flatten",     "Unflatten", "Encode",    "Decode",  "Compress",
    "Draw",       "Erase",         "Load",        "Save",      "Export",    "Import",  "Listen",
    "Connect",    "Disconnect",    "Send",        "Receive",   "Lock",      "Unlock",  "Transpose"};
const Words kNouns = {
    "Array",     "Text",      "File",      "String",      "Number",     "Waveform",  "Chart",
    "Graph",     "Queue",     "Notifier",  "Semaphore",   "Event",      "Timer",     "Cluster",
    "Variant",   "Matrix",    "Vector",    "Element",     "Subset",     "Size",      "Length",
    "Path",      "Folder",    "Directory", "Spreadsheet", "Binary",     "Datalog",   "Config",
    "Key",       "Value",     "Pattern",   "Token",       "Buffer",     "Stream",    "Channel",
    "Task",      "Device",    "Port",      "Socket",      "Connection", "Response",  "Request",
    "Header",    "Message",   "Signal",    "Sample",      "Spectrum",   "Histogram", "Polynomial",
    "Filter",    "Window",    "Image",     "Picture",     "Color",      "Font",      "Cursor",
    "Marker",    "Scale",     "Axis",      "Plot",        "Legend",     "Table",     "Tree",
    "List",      "Ring",      "Enum",      "Boolean",     "Integer",    "Double",    "Complex",
    "Date",      "Time",      "Stamp",     "Tick",        "Loop",       "Case",      "Sequence",
    "Node",      "Reference", "Property",  "Method",      "Class",      "Object",    "Library",
    "Module",    "Panel",     "Control",   "Indicator",   "Knob",       "Dial",      "Gauge",
    "Meter",     "Slider",    "Button",    "Switch",      "Light",      "Tab",       "Menu",
    "Dialog",    "Range",     "Limit",     "Offset",      "Gain",       "Phase",     "Frequency",
    "Amplitude", "Peak",      "Mean",      "Median",      "Deviation",  "Variance",  "Sum",
    "Product",   "Quotient",  "Remainder", "Root",        "Log",        "Power",     "Mask",
    "Bit",       "Byte",      "Word",      "Register",    "Pointer",    "Handle",    "Session",
    "Resource",  "Error",     "Warning",   "Status",      "Code",       "Report",    "Record",
    "Field",     "Row",       "Column",    "Cell",        "Page",       "Sheet",     "Document",
    "Template",  "Profile",   "Setting"};
const Words kPrepositions = {"From", "To", "Into", "Of", "With", "For", "At", "By"};
const Words kAdjectives = {
    "Numeric",  "Digital", "Analog",   "Boolean",  "Dynamic",     "Static",     "Local",
    "Global",   "Shared",  "Remote",   "Linear",   "Logarithmic", "Horizontal", "Vertical",
    "Rounded",  "Flat",    "Classic",  "Modern",   "System",      "Silver",     "Advanced",
    "Basic",    "Simple",  "Express",  "Relative", "Absolute",    "Empty",      "Default",
    "Current",  "Next",    "Previous", "First",    "Last",        "Maximum",    "Minimum",
    "Parallel", "Serial",  "Virtual",  "Physical", "Continuous"};
// Words beyond ASCII: accents, a sharp s, and scripts without spaces.
const Words kForeignWords = {"Öffnen",   "Straße",  "Größe",     "Ändern",   "Café",
                             "Écrire",   "Fenêtre", "Schließen", "Élément",  "Señal",
                             "Łącze",    "Žurnál",  "数组大小",  "文件读取", "波形图表",
                             "ファイル", "データ",  "配列",      "Ωmega",    "Διάγραμμα"};
const Words kAreas = {"Array",    "Numeric",     "Boolean",   "String",   "Cluster",    "File IO",
                      "Waveform", "Timing",      "Sync",      "Dialog",   "Signal",     "Math",
                      "Compare",  "App Control", "Data Comm", "Instr IO", "Network",    "Graphics",
                      "Report",   "Structures",  "Variant",   "Decor",    "Containers", "Graph",
                      "Lists",    "Ring",        "Path",      "Refnum",   "DAQ",        "Time"};
// "Legacy" is more than a folder name here: main looks for it at the end of a location and changes
// the category it writes.
const Words kSubfolders = {"Advanced", "Utilities", "Legacy", "Express",
                           "Tools",    "Convert",   "Extra",  "Favorites"};
const Words kKeywords = {"append", "concatenate", "size",    "length",  "open",  "close", "read",
                         "write",  "plot",        "display", "convert", "loop",  "wait",  "timer",
                         "queue",  "sum",         "text",    "file",    "graph", "table"};

// How many words in a hundred come from beyond ASCII.
unsigned foreignPercent = 1;

// Takes two draws whichever list wins: one to choose the list, one to choose the word. The
// percentage therefore changes which words appear but not how many draws a title uses.
std::string Word(Random& random, const Words& words) {
  return std::string(random.Percent(foreignPercent) ? random.Pick(kForeignWords)
                                                    : random.Pick(words));
}

// Draws a shape from 0 to 9 and fills its pattern word by word. Half of the shapes (0 to 2, 6 and
// 7) give two words, three (3, 4 and 8) give three, and two (5 and 9) give four. The add calls are
// joined by the comma operator, which runs them from left to right and so fixes the order of the
// draws.
std::string Title(Random& random) {
  std::string title;
  const size_t shape = random.Below(10);
  const auto add = [&](const Words& words) {
    // The space goes before each word but the first, so a title has none at either end.
    if (!title.empty()) title += ' ';
    title += Word(random, words);
  };
  if (shape < 3) {  // Build Array
    add(kVerbs), add(kNouns);
  } else if (shape < 5) {  // Read Text File
    add(kVerbs), add(kNouns), add(kNouns);
  } else if (shape < 6) {  // Read From Text File
    add(kVerbs), add(kPrepositions), add(kNouns), add(kNouns);
  } else if (shape < 8) {  // Waveform Chart, Numeric Control
    // The draw that chooses between adjectives and nouns comes before the two draws of the word
    // itself.
    add(random.Percent(50) ? kAdjectives : kNouns), add(kNouns);
  } else if (shape < 9) {  // Array Subset Size
    add(kNouns), add(kNouns), add(kNouns);
  } else {  // Disable Build Array Response
    add(kVerbs), add(kVerbs), add(kNouns), add(kNouns);
  }
  return title;
}

// One generated entry as later namesakes need it: category keeps the area that the location was
// built from, even where the catalog line shows "Legacy" instead.
struct Entry {
  std::string kind;
  std::string title;
  std::string location;
  std::string category;
};

// Any kind other than "control" goes under Functions. One location in four gets a subfolder, as in
// "Functions/Array/Legacy"; the subfolder is drawn only then, so the number of draws varies.
std::string Location(Random& random, const std::string& kind, const std::string& area) {
  std::string location = kind == "control" ? "Controls/" : "Functions/";
  location += area;
  if (random.Percent(25)) location += "/" + std::string(random.Pick(kSubfolders));
  return location;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string_view(argv[4]) == "localized")) {
    std::fprintf(stderr, "usage: catalog_generator N CATALOG_FILE TITLES_FILE [localized]\n");
    return 2;
  }
  // Must be set before the first title is drawn, because Word reads it for every word.
  if (argc == 5) foreignPercent = 33;
  // Text that does not start with a number gives 0, and the catalog then holds only its two head
  // lines.
  const long long count = std::atoll(argv[1]);
  FILE* catalog = std::fopen(argv[2], "w");
  FILE* titles = std::fopen(argv[3], "w");
  if (count < 0 || catalog == nullptr || titles == nullptr) {
    std::fprintf(stderr, "catalog_generator: cannot write the output files\n");
    return 1;
  }
  Random random;
  std::fprintf(catalog, "# A generated palette catalog of %lld entries.\nhide | Legacy\n", count);
  // Kind, title and location of every entry written so far; together they must be unique in the
  // catalog.
  std::unordered_set<std::string> keys;
  std::vector<Entry> recent;  // namesakes come from recent titles
  // The loop header does not advance i: a rejected duplicate must not count, or the catalog would
  // end up with fewer than N entries.
  for (long long i = 0; i < count;) {
    Entry entry;
    // The first entry cannot be a namesake, and the emptiness test comes first so that no draw is
    // spent on it.
    if (!recent.empty() && random.Percent(6)) {
      // A namesake: the same kind and title in another location.
      entry = recent[random.Below(recent.size())];
      // The area is kept, so only the subfolder can differ: nine possible locations, one without a
      // subfolder and eight with. The one drawn may already be taken; the key check below then
      // rejects the entry.
      entry.location = Location(random, entry.kind, entry.category);
    } else {
      entry.kind = random.Percent(30) ? "control" : "function";
      entry.title = Title(random);
      entry.category = std::string(random.Pick(kAreas));
      entry.location = Location(random, entry.kind, entry.category);
    }
    // A repeated key drops the entry and starts again. The random state has moved on, so the next
    // attempt draws different numbers.
    if (!keys.insert(entry.kind + '|' + entry.title + '|' + entry.location).second) continue;
    std::string category = entry.category;
    // Only the local copy changes, to the category that the hide line at the head names. Changing
    // entry.category would make later namesakes use "Legacy" as their area.
    if (entry.location.ends_with("/Legacy")) category = "Legacy";
    std::string line = entry.kind + " | " + entry.title + " | " + entry.location + " | " + category;
    // One entry in five gets a keyword column, and half of those a second keyword, drawn
    // independently, so the same word can appear twice.
    if (random.Percent(20)) {
      line += " | " + std::string(random.Pick(kKeywords));
      if (random.Percent(50)) line += ", " + std::string(random.Pick(kKeywords));
    }
    std::fprintf(catalog, "%s\n", line.c_str());
    // Written once for every catalog entry and in the same order, so line n of the titles belongs
    // to entry n, and a namesake's title is repeated.
    std::fprintf(titles, "%s\n", entry.title.c_str());
    // Bounds the memory for a large N. Once 4096 entries are kept, each new one overwrites a
    // random slot, so the pool leans towards recent titles though an old one can stay for long.
    if (recent.size() < 4096) {
      recent.push_back(entry);
    } else {
      recent[random.Below(recent.size())] = entry;
    }
    ++i;
  }
  // Buffered output is written out by fclose, so a full disk may show only here and must reach the
  // exit code.
  const bool ok = std::fclose(catalog) == 0 && std::fclose(titles) == 0;
  return ok ? 0 : 1;
}
