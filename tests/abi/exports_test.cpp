// The shared library's binary surface: exactly the nine exports, the search client as a
// dynamic dependency rather than a copy, and the nodelete flag.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// What the tests compare. flags1 stays 0 when the file has no DT_FLAGS_1 entry.
struct DynamicInfo {
  std::set<std::string> definedSymbols;
  std::vector<std::string> needed;
  uint64_t flags1 = 0;
};

// Reads the dynamic symbol table and the dynamic section of a 64-bit little-endian ELF file.
DynamicInfo ReadDynamicInfo(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The whole file is held in memory, so the file offsets in its headers serve directly as offsets
  // into `bytes`.
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  DynamicInfo info;
  // A file that cannot be opened gives an empty vector and ends here, with a recorded failure and
  // an empty result.
  if (bytes.size() < sizeof(Elf64_Ehdr)) {
    ADD_FAILURE() << "cannot read " << path;
    return info;
  }
  const auto* ehdr = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG), 0);
  EXPECT_EQ(ehdr->e_ident[EI_CLASS], ELFCLASS64);
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + ehdr->e_shoff);
  for (int i = 0; i < ehdr->e_shnum; ++i) {
    const Elf64_Shdr& sh = sections[i];
    // For both section types read below, sh_link is the index of the string table that holds their
    // names.
    const char* strings = bytes.data() + sections[sh.sh_link].sh_offset;
    if (sh.sh_type == SHT_DYNSYM) {
      const auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sh.sh_offset);
      for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
        // An undefined section index marks an import; name offset 0 marks a nameless entry, such
        // as the first one of each symbol table.
        if (syms[k].st_shndx != SHN_UNDEF && syms[k].st_name != 0) {
          info.definedSymbols.insert(strings + syms[k].st_name);
        }
      }
    } else if (sh.sh_type == SHT_DYNAMIC) {
      const auto* dyn = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + sh.sh_offset);
      // DT_NULL ends the list, and the section may hold more entries after it.
      for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k) {
        if (dyn[k].d_tag == DT_NEEDED) info.needed.emplace_back(strings + dyn[k].d_un.d_val);
        if (dyn[k].d_tag == DT_FLAGS_1) info.flags1 = dyn[k].d_un.d_val;
      }
    }
  }
  return info;
}

// Comparing whole sets makes a missing export fail as well as an additional one.
TEST(LibraryAbi, ExportsExactlyTheNineFunctions) {
  const std::set<std::string> expected = {
      "InitSearch",      "FinishSearch",    "AbortAsyncSearch",  "SyncSearch",
      "AsyncSearch",     "SetTYRTModule",   "SetTYRTTLSIndex",   "SetTYRTModuleHook",
      "SetTYRTTLSIndexHook"};
  EXPECT_EQ(ReadDynamicInfo(TYPS_LIBRARY_PATH).definedSymbols, expected);
}

TEST(LibraryAbi, LinksTheSearchClientDynamicallyAndStaysMapped) {
  const DynamicInfo info = ReadDynamicInfo(TYPS_LIBRARY_PATH);
  // The match is exact: a needed name with a version suffix would fail.
  EXPECT_NE(std::find(info.needed.begin(), info.needed.end(), "libKRSearchClient.so"),
            info.needed.end());
  EXPECT_NE(info.flags1 & DF_1_NODELETE, 0u) << "dlclose must never unmap running searches";
  // No copy of the client inside the library.
  EXPECT_EQ(info.definedSymbols.count("KRSearch_NewHit"), 0u);
}

}  // namespace
