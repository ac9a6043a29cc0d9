/*
 * Drives the library's exported C functions and hands their results to the tests as plain C++
 * values. A search runs from a SearchRequest through one search object and one record; the record
 * is filled again by the next call, so its strings are copied out as UTF-8 after each delivery. A
 * catalog text goes by way of a temporary file, since the loader takes a path. The checks use
 * EXPECT, which lets a helper go on to its closing calls and return a value.
 */
#include "host_search_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>

namespace tyrt_test {

// A null pointer gives "(null)", so a field that was not filled in differs from an empty one.
std::string Utf8(const char16_t* text) {
  if (text == nullptr) return "(null)";
  return QString::fromUtf16(text).toStdString();
}

std::u16string Utf16(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::vector<Hit> Search(const SearchRequest& request) {
  std::vector<Hit> hits;
  void* search = PaletteSearchNew(nullptr, 2);
  EXPECT_NE(search, nullptr);
  EXPECT_EQ(PaletteSearchSetQuery(search, request.text.c_str(), request.kind, request.optionA,
                                  request.optionB, request.filterCategory),
            0);
  PaletteInfo* info = nullptr;
  EXPECT_EQ(PaletteInfoNew(&info), 0);
  int32_t more = 0;
  while (PaletteSearchGetNext(search, info, request.includeDuplicates, &more) == 0 && more) {
    hits.push_back({Utf8(info->title), Utf8(info->location), Utf8(info->category),
                    info->relevance, Utf8(info->isDuplicateName)});
  }
  PaletteInfoDelete(info);
  PaletteSearchClose(search);
  return hits;
}

std::vector<Hit> Search(std::string_view text, int32_t kind) {
  SearchRequest request;
  request.text = Utf16(text);
  request.kind = kind;
  return Search(request);
}

std::vector<std::string> Titles(const std::vector<Hit>& hits) {
  std::vector<std::string> titles;
  for (const Hit& hit : hits) titles.push_back(hit.title);
  return titles;
}

CatalogFile::CatalogFile(std::string_view content) {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running side by side apart, the counter the files of one
  // process.
  path_ = testing::TempDir() + "tyrt_catalog_" + std::to_string(::getpid()) + "_" +
          std::to_string(counter++) + ".txt";
  std::ofstream out(path_, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

CatalogFile::~CatalogFile() { std::remove(path_.c_str()); }

std::string LoadCatalogText(std::string_view content) {
  CatalogFile file(content);
  // The start value shows that a successful load writes an empty message instead of leaving the
  // buffer alone.
  char error[512] = "unchanged";
  if (TYRT_LoadCatalog(file.path().c_str(), error, sizeof error) == 0) {
    EXPECT_STREQ(error, "");
    return {};
  }
  // The message names the file first; the rest is "<line>: <reason>".
  const std::string message = error;
  const std::string prefix = file.path() + ":";
  EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
  // The min keeps substr from throwing when the message is shorter than the prefix.
  return message.substr(std::min(prefix.size(), message.size()));
}

}  // namespace tyrt_test
