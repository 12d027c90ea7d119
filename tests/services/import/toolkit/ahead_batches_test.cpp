#include "services/import/toolkit/ahead_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vp {
namespace {

// A batch is the list of its index's first few multiples; batch 3 fails.
void make(size_t index, std::vector<size_t>& batch) {
  if (index == 3) throw std::runtime_error("batch 3");
  for (size_t k = 1; k <= 4; ++k) batch.push_back(index * k);
}

TEST(AheadBatchesTest, BatchesComeInOrderAndAFailureOnlyWithItsOwnBatch) {
  struct Case {
    bool threaded;
    size_t ahead;
  };
  for (const Case c : {Case{false, 4}, Case{true, 2}, Case{true, 4}, Case{true, 64}}) {
    SCOPED_TRACE(std::to_string(c.threaded) + "/" + std::to_string(c.ahead));
    AheadBatches<std::vector<size_t>> batches(40, make, c.threaded, c.ahead);
    for (size_t i = 0; i < 40; ++i) {
      if (i == 3) {
        EXPECT_THROW(batches.take(i), std::runtime_error);
        continue;
      }
      // Each slot is made fresh: nothing of the batch that held it before is left.
      EXPECT_EQ(batches.take(i), (std::vector<size_t>{i, 2 * i, 3 * i, 4 * i}));
    }
  }
}

TEST(AheadBatchesTest, MakesOnlyAFewAheadAndStopsWhenLeftEarly) {
  std::atomic<size_t> made{0};
  std::atomic<bool> otherThread{false};
  const std::thread::id caller = std::this_thread::get_id();
  {
    AheadBatches<int> batches(
        1000,
        [&](size_t index, int& batch) {
          if (std::this_thread::get_id() != caller) otherThread = true;
          batch = static_cast<int>(index);
          ++made;
        },
        true, 3);
    EXPECT_EQ(batches.take(0), 0);
    EXPECT_EQ(batches.take(1), 1);
    // Left after two of a thousand: the destructor ends the thread, which made at most the
    // batches up to two past the one held.
  }
  EXPECT_TRUE(otherThread);
  EXPECT_LE(made.load(), 4u);
  EXPECT_GE(made.load(), 2u);

  // Never taken at all, and none to make.
  { AheadBatches<int> unused(1000, [](size_t, int&) {}, true); }
  { AheadBatches<int> empty(0, [](size_t, int&) {}, true); }
}

}  // namespace
}  // namespace vp
