// The ranges a file is read in: a split takes the second half of what is left unclaimed of the
// largest remainder, so that no byte is read by two ranges or by none.
#include "file_ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace tyrt {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(FileRangesTest, ThreadsStartWithEqualRangesAndTheLastReadsToTheEnd) {
  FileRanges ranges(10 * kMiB, 4, 16, kMiB);
  const std::vector<uint64_t> begins = {0, 10 * kMiB / 4, 10 * kMiB / 2, 30 * kMiB / 4};
  for (size_t t = 0; t < 4; ++t) {
    EXPECT_EQ(ranges.First(t).index, t);
    EXPECT_EQ(ranges.First(t).begin, begins[t]);
    const FileRanges::Bound bound = ranges.Claim(t, begins[t]);
    EXPECT_EQ(bound.end, t + 1 < 4 ? begins[t + 1] : 10 * kMiB);
    EXPECT_EQ(bound.last, t == 3);
  }
}

// A refused line ends the need for every byte after it: the ranges after it stop, the last one
// no longer reads to the end of the file, and only bytes before it are split off.
TEST(FileRangesTest, NoRangeReadsPastARefusedLine) {
  FileRanges ranges(16 * kMiB, 4, 16, kMiB / 4);
  ranges.Claim(0, kMiB);      // 3 MiB left before range 1
  ranges.Claim(1, 5 * kMiB);  // refuses a line at 5 MiB
  ranges.Claim(2, 9 * kMiB);  // 3 MiB left
  ranges.Claim(3, 13 * kMiB);
  ranges.Refuse(5 * kMiB);
  EXPECT_FALSE(ranges.Claim(0, 2 * kMiB).stop);
  EXPECT_EQ(ranges.Claim(0, 2 * kMiB).end, 4 * kMiB);  // before the line: read whole
  for (size_t after : {2, 3}) {
    const FileRanges::Bound bound = ranges.Claim(after, 14 * kMiB);
    EXPECT_TRUE(bound.stop) << after;
    EXPECT_FALSE(bound.last) << after;
  }
  // Only range 0's remainder is left to share; what ranges 2 and 3 have left is nobody's.
  const auto split = ranges.Split();
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->begin, 3 * kMiB);
  ranges.Claim(0, 3 * kMiB);
  ranges.Claim(split->index, 4 * kMiB);
  EXPECT_FALSE(ranges.Split().has_value());
}

TEST(FileRangesTest, SplitHalvesTheLargestUnclaimedRemainder) {
  FileRanges ranges(8 * kMiB, 2, 8, kMiB / 4);
  ranges.Claim(0, 3 * kMiB);             // 1 MiB left unclaimed
  ranges.Claim(1, 4 * kMiB + kMiB / 2);  // 3.5 MiB left, and the range ends the file
  const auto split = ranges.Split();
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->index, 2u);
  const uint64_t middle = 4 * kMiB + kMiB / 2 + 7 * kMiB / 4;  // nothing claimed is split off
  EXPECT_EQ(split->begin, middle);
  // The end of the file moves to the new range; its victim now ends where the new one begins.
  const FileRanges::Bound victim = ranges.Claim(1, 6 * kMiB);  // 0.25 MiB left
  EXPECT_EQ(victim.end, middle);
  EXPECT_FALSE(victim.last);
  const FileRanges::Bound taken = ranges.Claim(2, 7 * kMiB + kMiB / 2);  // 0.5 MiB left
  EXPECT_EQ(taken.end, 8 * kMiB);
  EXPECT_TRUE(taken.last);
  EXPECT_EQ(ranges.FileOrder(), (std::vector<size_t>{0, 1, 2}));
  // Now the first range's 1 MiB is the most left.
  const auto second = ranges.Split();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->begin, 3 * kMiB + kMiB / 2);
  EXPECT_EQ(ranges.Claim(0, 3 * kMiB).end, second->begin);
  EXPECT_EQ(ranges.FileOrder(), (std::vector<size_t>{0, 3, 1, 2}));
}

TEST(FileRangesTest, NoSplitWhereTooLittleIsLeftOrNoMoreRangesMayBe) {
  struct Case {
    const char* what;
    size_t most;
    uint64_t claimedOfEach;  // of 4 MiB a range
    bool done;               // the readers of both ranges gave up
    bool stopped;
    bool splits;
  } const cases[] = {
      {"enough left", 4, 2 * kMiB, false, false, true},
      {"less than the least split left", 4, 4 * kMiB - kMiB / 2, false, false, false},
      {"every range there may be is made", 2, 0, false, false, false},
      {"the readers gave up what they left", 4, 0, true, false, false},
      {"stopped", 4, 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRanges ranges(8 * kMiB, 2, c.most, kMiB);
    ranges.Claim(0, c.claimedOfEach);
    ranges.Claim(1, 4 * kMiB + c.claimedOfEach);
    if (c.done) {
      ranges.Done(0);
      ranges.Done(1);
    }
    if (c.stopped) ranges.Stop();
    EXPECT_EQ(ranges.Split().has_value(), c.splits);
  }
}

// However often the ranges are split, they keep covering the file from its start to its end,
// one after another, with no gap and no overlap, the last of them ending the file.
TEST(FileRangesTest, SplitRangesStillTileTheFile) {
  const uint64_t size = 64 * kMiB + 12345;
  FileRanges ranges(size, 3, 24, 4096);
  std::vector<uint64_t> begins;
  std::vector<uint64_t> claimed;
  for (size_t t = 0; t < 3; ++t) {
    begins.push_back(ranges.First(t).begin);
    claimed.push_back(begins.back());
  }
  for (int step = 0; step < 40; ++step) {
    // The readers move on at different paces; then one that is done takes a split.
    for (size_t r = 0; r < claimed.size(); ++r) {
      const FileRanges::Bound bound = ranges.Claim(r, claimed[r]);
      claimed[r] = std::min(bound.end, claimed[r] + (r + 1) * 65536);
    }
    if (const auto split = ranges.Split()) {
      ASSERT_EQ(split->index, begins.size());
      begins.push_back(split->begin);
      claimed.push_back(split->begin);
    }
  }
  const std::vector<size_t> order = ranges.FileOrder();
  ASSERT_EQ(order.size(), 24u);
  uint64_t next = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t r = order[i];
    EXPECT_EQ(begins[r], next) << "range " << r;
    const FileRanges::Bound bound = ranges.Claim(r, 0);
    EXPECT_GT(bound.end, begins[r]) << "range " << r;
    EXPECT_EQ(bound.last, i + 1 == order.size()) << "range " << r;
    next = bound.end;
  }
  EXPECT_EQ(next, size);
}

}  // namespace
}  // namespace tyrt
