// Large blocks: any size is usable and aligned, freed blocks serve again, and, above all, giving
// back a large block never makes glibc take later large buffers from its arenas.
#include "large_blocks/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using typs::large_blocks::Allocate;
using typs::large_blocks::Free;

TEST(LargeBlocksTest, BlocksOfEverySizeAreAlignedAndWholeAndServeAgain) {
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{100}, size_t{128} << 10, size_t{300} << 10,
                       size_t{3} << 20, size_t{20} << 20}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(Allocate(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memset(block, 0xA5, bytes);
    if (bytes > 0) {
      EXPECT_EQ(block[bytes - 1], 0xA5);
    }
    Free(block);
    // A freed block of a size that is kept serves the next one of its size.
    auto* again = static_cast<unsigned char*>(Allocate(bytes));
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x5A, bytes);
    Free(again);
  }
  Free(nullptr);
}

TEST(LargeBlocksTest, ThreadsShareTheKeptBlocks) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        const size_t bytes = (size_t{64} << 10) * (1 + (t + i) % 40);
        auto* block = static_cast<unsigned char*>(Allocate(bytes));
        ASSERT_NE(block, nullptr);
        block[0] = block[bytes - 1] = static_cast<unsigned char>(i);
        Free(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

#if !defined(TYPS_SANITIZED)
// glibc marks a chunk that it mapped by itself with bit 1 of the size word before it.
bool MappedByMalloc(const void* block) {
  const char* at = static_cast<const char*>(block);
  asm("" : "+r"(at));  // the word before the block is malloc's: no bounds to see here
  size_t word;
  std::memcpy(&word, at - sizeof word, sizeof word);
  return (word & 2) != 0;
}

// glibc raises its mmap threshold to the size of each mapped block that free() gives back; from
// then on buffers below it come from the arenas, which keep their free space resident.
TEST(LargeBlocksTest, GivingBackALargeBlockLeavesMallocsThresholdAlone) {
  void* probe = std::malloc(size_t{256} << 10);
  ASSERT_TRUE(MappedByMalloc(probe)) << "the threshold was raised before the test";
  std::free(probe);  // raises it to 256 KiB and a little
  for (size_t bytes : {size_t{1} << 20, size_t{8} << 20, size_t{24} << 20}) {
    void* block = Allocate(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, bytes);
    Free(block);
  }
  void* after = std::malloc(size_t{1} << 20);
  EXPECT_TRUE(MappedByMalloc(after));
  std::free(after);
}
#endif

}  // namespace
