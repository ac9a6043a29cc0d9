// Test helpers that drive libtyrt.so through its exported functions only.
#ifndef TESTS_HOSTRUNTIME_HOST_SEARCH_CLIENT_H
#define TESTS_HOSTRUNTIME_HOST_SEARCH_CLIENT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_functions.h"
#include "tyrt.h"

namespace tyrt_test {

inline constexpr int32_t kControl = 0;
inline constexpr int32_t kFunction = 1;
inline constexpr int32_t kControlAndFunction = 2;

// One delivered entry, with its strings as UTF-8.
struct Hit {
  std::string title;
  std::string location;
  std::string category;
  double relevance = 0.0;
  std::string isDuplicateName;
};

struct SearchRequest {
  std::u16string text;
  int32_t kind = kControlAndFunction;
  int32_t optionA = 0;
  int32_t optionB = 0;
  int32_t filterCategory = 1;
  int32_t includeDuplicates = 1;
};

std::string Utf8(const char16_t* text);
std::u16string Utf16(std::string_view utf8);

// Runs one whole search; fails the current test when a call fails.
std::vector<Hit> Search(const SearchRequest& request);
std::vector<Hit> Search(std::string_view text, int32_t kind = kControlAndFunction);
std::vector<std::string> Titles(const std::vector<Hit>& hits);

// A catalog file in the test's temporary folder, removed with the object.
class CatalogFile {
 public:
  explicit CatalogFile(std::string_view content);
  ~CatalogFile();
  CatalogFile(const CatalogFile&) = delete;
  CatalogFile& operator=(const CatalogFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Loads `content` as the catalog; returns the error as "<line>: <reason>", empty on success.
std::string LoadCatalogText(std::string_view content);

}  // namespace tyrt_test

#endif  // TESTS_HOSTRUNTIME_HOST_SEARCH_CLIENT_H
