// A scriptable stand-in for the host run-time: a shared library exporting the six host
// functions, driven by the tests. Every call is recorded with its arguments.
#ifndef TESTS_SUPPORT_HOST_DOUBLE_H
#define TESTS_SUPPORT_HOST_DOUBLE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#define HOST_DOUBLE_API __attribute__((visibility("default")))

namespace host_double {

struct Entry {
  double relevance = 0.5;
  std::optional<std::u16string> title = u"Entry";  // nullopt: the host leaves the title null
  std::u16string location = u"Functions/Numeric";
  std::u16string category = u"Numeric";
  std::u16string isDuplicateName = u"false";
};

// What a host search does. Each new search copies the default script; a test may also script
// one search on its own.
struct Script {
  std::vector<Entry> entries;   // handed out in order after each accepted SetQuery
  int32_t setQueryResult = 0;   // nonzero: PaletteSearchSetQuery refuses with this value
  int failGetNextAt = -1;       // the GetNext call with this index (from 0, since SetQuery) fails
  int32_t getNextFailure = 77;  // the value a failing GetNext returns
  bool infoNewMakesNothing = false;  // PaletteInfoNew stores null
  // Runs at the start of every GetNext with the call's index, outside the double's lock.
  std::function<void(int index)> onGetNext;
};

struct Call {
  std::string function;  // the host function's name
  void* search = nullptr;
  void* context = nullptr;  // PaletteSearchNew
  int32_t mode = 0;         // PaletteSearchNew
  std::optional<std::u16string> text;  // PaletteSearchSetQuery; nullopt for a null text
  int32_t kind = 0, optionA = 0, optionB = 0, filterCategory = 0;
  int32_t includeDuplicates = -1;  // PaletteSearchGetNext
  void* info = nullptr;            // GetNext, PaletteInfoNew (the record made), PaletteInfoDelete
};

HOST_DOUBLE_API void Reset(const Script& defaultScript = Script());
HOST_DOUBLE_API void SetScript(void* search, const Script& script);
// What PaletteSearchNew returns next: nullptr makes it return null once.
HOST_DOUBLE_API void MakeNextSearchNull();
HOST_DOUBLE_API std::vector<Call> Calls();
HOST_DOUBLE_API std::vector<std::string> CallNames();  // the function names, in order
HOST_DOUBLE_API int LiveSearches();
// Called with the function's name as each call is recorded (null: none); lets a test merge the
// host's calls and the client's into one sequence.
HOST_DOUBLE_API void SetObserver(std::function<void(const std::string&)> observer);
HOST_DOUBLE_API int LiveInfos();
// How many SetQuery or GetNext calls since the last Reset began while another such call on the
// same search was under way (its onGetNext hook included).
HOST_DOUBLE_API int Overlaps();

}  // namespace host_double

#endif  // TESTS_SUPPORT_HOST_DOUBLE_H
