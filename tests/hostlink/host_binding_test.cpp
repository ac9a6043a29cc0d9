// The binding linked straight into a test program: the cache, the module search and the fatal
// errors, observed through the stubs and the lookup counter.
#include "host_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TYPaletteSearch.h"
#include "host_functions.h"
#include "test_host_modules.h"

namespace typs::hostlink {
namespace {

using namespace typs::hostlink::test_hosts;

struct RowCase {
  HostRow row;
  const char* name;
};

const RowCase kRows[] = {
    {HostRow::kPaletteSearchGetNext, "PaletteSearchGetNext"},
    {HostRow::kPaletteSearchSetQuery, "PaletteSearchSetQuery"},
    {HostRow::kPaletteInfoNew, "PaletteInfoNew"},
    {HostRow::kPaletteSearchClose, "PaletteSearchClose"},
    {HostRow::kPaletteInfoDelete, "PaletteInfoDelete"},
    {HostRow::kPaletteSearchNew, "PaletteSearchNew"},
};

// Calls the row's stub with fixed arguments and returns the id of the module that served it.
int32_t CallStub(HostRow row) {
  static char16_t text[] = u"fill";
  static PaletteInfo info;
  static PaletteInfo* infoSlot;
  static int32_t more;
  void* search = reinterpret_cast<void*>(0x5eac);
  switch (row) {
    case HostRow::kPaletteSearchGetNext:
      return PaletteSearchGetNext(search, &info, 1, &more);
    case HostRow::kPaletteSearchSetQuery:
      return PaletteSearchSetQuery(search, text, 2, 1, 0, -3);
    case HostRow::kPaletteInfoNew:
      return PaletteInfoNew(&infoSlot);
    case HostRow::kPaletteSearchClose:
      return PaletteSearchClose(search);
    case HostRow::kPaletteInfoDelete:
      return PaletteInfoDelete(&info);
    case HostRow::kPaletteSearchNew:
      return static_cast<int32_t>(reinterpret_cast<intptr_t>(PaletteSearchNew(search, 2)));
  }
  return -1;
}

class HostBindingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // every death test starts a fresh process
    hostA = LoadTestHost("libhost_a.so");
    hostB = LoadTestHost("libhost_b.so");
  }
  void SetUp() override { ResetHostChoice(); }
  void TearDown() override { ResetHostChoice(); }
  static void ResetHostChoice() {
    SetTYRTModule(nullptr);
    SetTYRTTLSIndex(-1);
  }

  static void* hostA;
  static void* hostB;
};

void* HostBindingTest::hostA = nullptr;
void* HostBindingTest::hostB = nullptr;

TEST_F(HostBindingTest, EachRowIsLookedUpOncePerModuleAndAgainAfterASwitch) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.name);
    SetTYRTModule(hostB);
    EXPECT_EQ(CallStub(c.row), kHostBId);
    uint64_t lookups = HostLookupCount(c.row);

    SetTYRTModule(hostA);
    EXPECT_EQ(CallStub(c.row), kHostAId);
    EXPECT_EQ(HostLookupCount(c.row), lookups + 1);
    EXPECT_EQ(CallStub(c.row), kHostAId);
    EXPECT_EQ(CallStub(c.row), kHostAId);
    EXPECT_EQ(HostLookupCount(c.row), lookups + 1) << "same module: served from the row";

    SetTYRTModule(hostB);
    EXPECT_EQ(CallStub(c.row), kHostBId);
    EXPECT_EQ(HostLookupCount(c.row), lookups + 2);
  }
}

TEST_F(HostBindingTest, StubsPassArgumentsAndResultsUnchanged) {
  SetTYRTModule(hostA);
  PaletteInfo info;
  PaletteInfo* infoSlot = nullptr;
  int32_t more = 7;
  char16_t text[] = u"query";
  void* search = reinterpret_cast<void*>(0xabcdef);

  EXPECT_EQ(reinterpret_cast<intptr_t>(PaletteSearchNew(search, 2)), kHostAId);
  EXPECT_EQ(PaletteSearchSetQuery(search, text, 2, 1, 0, -3), kHostAId);
  EXPECT_EQ(PaletteSearchGetNext(search, &info, 1, &more), kHostAId);
  EXPECT_EQ(more, 0) << "the host's output reaches the caller";
  EXPECT_EQ(PaletteSearchClose(search), kHostAId);
  EXPECT_EQ(PaletteInfoNew(&infoSlot), kHostAId);
  EXPECT_EQ(PaletteInfoDelete(&info), kHostAId);

  struct Expected {
    const char* function;
    std::vector<intptr_t> arguments;
  };
  const intptr_t s = reinterpret_cast<intptr_t>(search);
  const Expected expected[] = {
      {"PaletteSearchNew", {s, 2}},
      {"PaletteSearchSetQuery", {s, reinterpret_cast<intptr_t>(text), 2, 1, 0, -3}},
      {"PaletteSearchGetNext",
       {s, reinterpret_cast<intptr_t>(&info), 1, reinterpret_cast<intptr_t>(&more)}},
      {"PaletteSearchClose", {s}},
      {"PaletteInfoNew", {reinterpret_cast<intptr_t>(&infoSlot)}},
      {"PaletteInfoDelete", {reinterpret_cast<intptr_t>(&info)}},
  };
  for (const Expected& e : expected) {
    for (size_t i = 0; i < e.arguments.size(); ++i) {
      EXPECT_EQ(TestHostArgument(hostA, e.function, static_cast<int>(i)), e.arguments[i])
          << e.function << " argument " << i;
    }
  }
}

TEST_F(HostBindingTest, ThreadSlotComesFirstAndFallsBackToTheStoredModule) {
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
  struct Case {
    const char* what;
    bool slotOn;
    void* slotValue;
    void* stored;
    int32_t expected;
  };
  const Case cases[] = {
      {"slot value wins over the stored module", true, hostB, hostA, kHostBId},
      {"slot value alone", true, hostB, nullptr, kHostBId},
      {"null slot value: the stored module", true, nullptr, hostA, kHostAId},
      {"slot turned off: its value is not read", false, hostB, hostA, kHostAId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(pthread_setspecific(key, c.slotValue), 0);
    SetTYRTModule(c.stored);
    SetTYRTTLSIndex(c.slotOn ? static_cast<int32_t>(key) : -1);
    EXPECT_EQ(CallStub(HostRow::kPaletteSearchClose), c.expected);
    EXPECT_EQ(CallStub(HostRow::kPaletteSearchNew), c.expected);
  }

  // A thread on which the host stored nothing, such as a worker, finds the stored module.
  ASSERT_EQ(pthread_setspecific(key, hostB), 0);
  SetTYRTModule(hostA);
  SetTYRTTLSIndex(static_cast<int32_t>(key));
  int32_t servedOnWorker = 0;
  std::thread([&] { servedOnWorker = CallStub(HostRow::kPaletteSearchGetNext); }).join();
  EXPECT_EQ(servedOnWorker, kHostAId);
  EXPECT_EQ(CallStub(HostRow::kPaletteSearchGetNext), kHostBId);

  SetTYRTTLSIndex(-1);
  ASSERT_EQ(pthread_setspecific(key, nullptr), 0);
  pthread_key_delete(key);
}

TEST_F(HostBindingTest, NoModuleEndsTheProcessWithoutEnteringAnyHostFunction) {
  // The slot is on but empty and nothing is stored; the executable exports no probe and no
  // run-time is loaded. A module with the host functions is in the global scope, but it is not
  // a host module: the stray module announces any entry, which would break the exact match.
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
  SetTYRTTLSIndex(static_cast<int32_t>(key));
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          LoadTestHost("libhost_stray.so", RTLD_NOW | RTLD_GLOBAL);
          CallStub(c.row);
        },
        ::testing::ExitedWithCode(1),
        "^Fatal Error: TESSARYV\\.LIB was not called from a Tessary process\\.\n$");
  }
  SetTYRTTLSIndex(-1);
  pthread_key_delete(key);
}

TEST_F(HostBindingTest, AModuleLackingAFunctionEndsTheProcessNamingIt) {
  // The executable's handle as the host module: it defines none of the six (the stubs in it are
  // hidden), though the libraries it depends on are searched by dlsym.
  void* executable = dlopen(nullptr, RTLD_LAZY);
  ASSERT_NE(executable, nullptr);
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.name);
    std::string expected =
        std::string("^Fatal Error: TESSARYV\\.LIB could not locate \"") + c.name + "\"\\.\n$";
    EXPECT_EXIT(
        {
          SetTYRTModule(executable);
          CallStub(c.row);
        },
        ::testing::ExitedWithCode(1), expected);
  }
}

TEST_F(HostBindingTest, AModuleWithoutPaletteInfoDeleteServesTheOthersUntilThatIsCalled) {
  // libhost_no_delete.so depends on a module that has PaletteInfoDelete and announces every
  // entry: a definition in a dependency is not the module's own and must not be called.
  void* noDelete = LoadTestHost("libhost_no_delete.so");
  SetTYRTModule(noDelete);
  for (const RowCase& c : kRows) {
    if (c.row == HostRow::kPaletteInfoDelete) continue;
    EXPECT_EQ(CallStub(c.row), kNoDeleteId) << c.name;
  }
  EXPECT_EXIT(
      {
        SetTYRTModule(noDelete);
        for (const RowCase& c : kRows) {
          if (c.row != HostRow::kPaletteInfoDelete) CallStub(c.row);
        }
        CallStub(HostRow::kPaletteInfoDelete);
      },
      ::testing::ExitedWithCode(1),
      "^Fatal Error: TESSARYV\\.LIB could not locate \"PaletteInfoDelete\"\\.\n$");
}

// The search past the slot and the stored module, each case in a fresh process: which loaded
// run-time serves, and that the search loads nothing and keeps no reference to it.
TEST_F(HostBindingTest, TheLoadedRunTimeServesWhenNothingIsNamed) {
  struct Case {
    std::vector<const char*> loaded;  // in load order
    const char* expected;
  };
  const Case cases[] = {
      {{"libtyffrt.so"}, "libtyffrt.so"},
      {{"libtyrt.so"}, "libtyrt.so"},
      {{"libtyffrt.so", "libtyrt.so"}, "libtyrt.so"},
      {{"libtyrt.so", "libtyffrt.so"}, "libtyrt.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("expected ") + c.expected);
    std::string expected = std::string("^served by ") + c.expected + ", nothing left loaded\n$";
    EXPECT_EXIT(
        {
          std::vector<void*> handles;
          for (const char* file : c.loaded) handles.push_back(LoadTestHost(file));
          std::set<std::string> servers;
          for (const RowCase& r : kRows) {
            int32_t id = CallStub(r.row);
            servers.insert(id == kTyrtId     ? "libtyrt.so"
                           : id == kTyffrtId ? "libtyffrt.so"
                                             : std::to_string(id));
          }
          std::string served;
          for (const std::string& name : servers) served += (served.empty() ? "" : " and ") + name;
          for (void* handle : handles) dlclose(handle);
          std::string left;
          for (const char* file : {"libtyrt.so", "libtyffrt.so"}) {
            if (TestHostLoaded(file)) left += std::string(" ") + file;
          }
          void* byName = dlopen("libtyrt.so", RTLD_LAZY | RTLD_NOLOAD);
          if (byName != nullptr) left += " a libtyrt.so";
          ReportAndExit("served by " + served + ", " +
                        (left.empty() ? std::string("nothing left loaded") : "left:" + left));
        },
        ::testing::ExitedWithCode(0), expected);
  }
}

// A module unloaded and another loaded in its place, perhaps under the same handle: the next
// call reaches the new module's function, never an address of the old one. Once by the search
// for the loaded run-time, once by a module named again with SetTYRTModule; each case in a
// fresh process.
TEST_F(HostBindingTest, AModuleLoadedInPlaceOfAnUnloadedOneIsLookedUpAgain) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named by SetTYRTModule" : "found loaded");
    EXPECT_EXIT(
        {
          void* first = LoadTestHost("first/libtyrt.so");
          if (named) SetTYRTModule(first);
          const int32_t before = CallStub(HostRow::kPaletteSearchClose);
          dlclose(first);
          void* later = LoadTestHost("later/libtyrt.so");
          if (named) SetTYRTModule(later);
          const int32_t after = CallStub(HostRow::kPaletteSearchClose);
          ReportAndExit("served by " + std::to_string(before) + " then " + std::to_string(after) +
                        (later == first ? ", same handle" : ", another handle"));
        },
        ::testing::ExitedWithCode(0), "^served by 8 then 9, (same|another) handle\n$");
  }
}

// While nothing is loaded or unloaded the loaded run-time is not asked for again; any load or
// unload makes the next call ask.
TEST_F(HostBindingTest, TheLoadedRunTimeIsAskedForAgainOnlyAfterALoadOrUnload) {
  EXPECT_EXIT(
      {
        void* tyrt = LoadTestHost("libtyrt.so");
        std::string seen;
        auto calls = [&](const char* step) {
          const uint64_t searches = LoadedModuleSearchCount();
          for (int i = 0; i < 50; ++i) CallStub(HostRow::kPaletteSearchClose);
          seen +=
              std::string(" ") + step + " " + std::to_string(LoadedModuleSearchCount() - searches);
        };
        calls("first");
        calls("again");
        void* other = LoadTestHost("libtyffrt.so");
        calls("after a load");
        dlclose(other);
        calls("after an unload");
        const int32_t id = CallStub(HostRow::kPaletteSearchClose);
        dlclose(tyrt);
        ReportAndExit("asked" + seen + ", served by " + std::to_string(id));
      },
      ::testing::ExitedWithCode(0),
      "^asked first 1 again 0 after a load 1 after an unload 1, served by 1\n$");
}

}  // namespace
}  // namespace typs::hostlink
