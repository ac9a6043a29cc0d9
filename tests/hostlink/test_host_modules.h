// The stand-in host modules that the binding's tests load, and what tests ask of them.
#ifndef TESTS_HOSTLINK_TEST_HOST_MODULES_H
#define TESTS_HOSTLINK_TEST_HOST_MODULES_H

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace typs::hostlink::test_hosts {

// Each module answers a host call with its id.
enum TestHostId : int32_t {
  kTyrtId = 1,        // libtyrt.so: the run-time's main name
  kTyffrtId = 2,      // libtyffrt.so: its fallback name
  kHostAId = 3,       // libhost_a.so
  kHostBId = 4,       // libhost_b.so
  kNoDeleteId = 5,    // libhost_no_delete.so: lacks PaletteInfoDelete, depends on the next
  kDependencyId = 6,  // libhost_dependency.so: all six, announces every entry
  kStrayId = 7,       // libhost_stray.so: all six and both probes, announces every entry
  kFirstTyrtId = 8,   // first/libtyrt.so
  kLaterTyrtId = 9,   // later/libtyrt.so: the same functions at other offsets
};

inline std::string TestHostPath(const char* file) {
  return std::string(TEST_HOST_MODULE_DIR) + "/" + file;
}

// Loads a module from the test modules' folder; ends the test program when that fails.
inline void* LoadTestHost(const char* file, int flags = RTLD_NOW | RTLD_LOCAL) {
  void* handle = dlopen(TestHostPath(file).c_str(), flags);
  if (handle == nullptr) {
    fprintf(stderr, "cannot load %s: %s\n", file, dlerror());
    abort();
  }
  return handle;
}

// Whether the module at that file is loaded now; loads nothing.
inline bool TestHostLoaded(const char* file) {
  void* handle = dlopen(TestHostPath(file).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

inline uint64_t TestHostCalls(void* module, const char* function) {
  auto calls = reinterpret_cast<uint64_t (*)(const char*)>(dlsym(module, "TestHostCalls"));
  return calls == nullptr ? 0 : calls(function);
}

inline intptr_t TestHostArgument(void* module, const char* function, int position) {
  auto argument =
      reinterpret_cast<intptr_t (*)(const char*, int)>(dlsym(module, "TestHostArgument"));
  return argument == nullptr ? 0 : argument(function, position);
}

// Ends a death test's child with exit code 0 after writing `line` on standard error: the parent
// checks the line.
[[noreturn]] inline void ReportAndExit(const std::string& line) {
  std::string text = line + "\n";
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
  }
  _exit(0);
}

}  // namespace typs::hostlink::test_hosts

#endif  // TESTS_HOSTLINK_TEST_HOST_MODULES_H
