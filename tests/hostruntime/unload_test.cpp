// A host that loads the run-time, loads a catalog and unloads the run-time again, over and
// over: the process must not grow by a catalog each time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>
#if defined(TYPS_SANITIZED)
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using LoadCatalog = int32_t (*)(const char*, char*, size_t);
using CatalogSize = int64_t (*)();

// What the process holds: resident memory after malloc_trim, or in a sanitizer's build, whose
// allocator holds freed memory back, the bytes it has handed out and not yet had back.
double ResidentMiB() {
#if defined(TYPS_SANITIZED)
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#endif
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

// A catalog of `entries` distinct titles, some megabytes in memory.
std::string WriteCatalog(size_t entries) {
  const std::string path = ::testing::TempDir() + "unload_test_catalog.txt";
  std::ofstream out(path);
  for (size_t i = 0; i < entries; ++i) {
    out << (i % 2 == 0 ? "control" : "function") << " | Build Array Item " << i
        << " Of The Long Title Kind | Functions/Array/Group " << i % 97 << " | Array | k" << i
        << ", kw" << i * 7 << "\n";
  }
  return path;
}

// One cycle: load the run-time, its catalog from `path`, unload it.
void LoadAndUnload(const std::string& path, int64_t entries) {
  void* module = dlopen(TYRT_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto load = reinterpret_cast<LoadCatalog>(dlsym(module, "TYRT_LoadCatalog"));
  auto size = reinterpret_cast<CatalogSize>(dlsym(module, "TYRT_CatalogSize"));
  ASSERT_NE(load, nullptr);
  ASSERT_NE(size, nullptr);
  char error[256];
  ASSERT_EQ(load(path.c_str(), error, sizeof error), 0) << error;
  EXPECT_EQ(size(), entries);
  EXPECT_EQ(dlclose(module), 0);
}

TEST(RuntimeUnloadTest, LoadingAndUnloadingTheRuntimeDoesNotGrowByACatalogEachTime) {
  constexpr size_t kEntries = 60000;
  const std::string path = WriteCatalog(kEntries);
  const double before = ResidentMiB();
  // The first cycle leaves one catalog behind in any case (kept in use, or lost), and settles
  // what stays of the loader's records and the allocator's pools.
  LoadAndUnload(path, kEntries);
  const double afterOne = ResidentMiB();
  constexpr int kCycles = 12;
  for (int i = 0; i < kCycles; ++i) LoadAndUnload(path, kEntries);
  const double grown = ResidentMiB() - afterOne;
  std::remove(path.c_str());
  // Kept once per cycle, twelve catalogs would take twelve times the first cycle's growth.
  EXPECT_LT(grown, afterOne - before) << "grew " << grown << " MiB over " << kCycles
                                      << " cycles after a first of " << afterOne - before << " MiB";
}

}  // namespace
