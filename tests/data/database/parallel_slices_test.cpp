// Work split into slices over the cores: every item once, a short run on the caller's
// thread alone, and the call over (no slice running or left to start) when it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "data/database/helpers/parallel_slices.h"

namespace vp::db {
namespace {

TEST(ParallelSlicesTest, EveryItemOnceAndAShortRunOnTheCaller) {
  constexpr size_t kMin = 64;
  for (size_t n : {size_t{0}, size_t{1}, 2 * kMin - 1, 2 * kMin, size_t{5000}, size_t{100003}}) {
    auto visits = std::make_unique<std::atomic<int>[]>(n + 1);
    std::atomic<bool> elsewhere{false};
    const auto caller = std::this_thread::get_id();
    forEachSlice(n, kMin, [&](size_t begin, size_t end) {
      ASSERT_LT(begin, end);
      ASSERT_LE(end, n);
      if (std::this_thread::get_id() != caller) elsewhere = true;
      for (size_t i = begin; i < end; ++i) ++visits[i];
    });
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(visits[i].load(), 1) << n << " at " << i;
    if (n < 2 * kMin) {
      EXPECT_FALSE(elsewhere.load()) << n;
    }
  }
}

TEST(ParallelSlicesTest, AFailureReachesTheCallerAfterTheRunningSlicesEnd) {
  constexpr size_t kItems = 20000;
  std::atomic<int> running{0};
  std::atomic<int> calls{0};
  EXPECT_THROW(forEachSlice(kItems, 16,
                            [&](size_t begin, size_t) {
                              ++running;
                              ++calls;
                              std::this_thread::sleep_for(std::chrono::microseconds(200));
                              --running;
                              if (begin == 0) throw std::runtime_error("slice failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  const int atReturn = calls.load();
  // Helper threads that start late find nothing left to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), atReturn);
}

TEST(ParallelSlicesTest, TouchingPagesWritesWithinTheRoomOnly) {
  // Lengths around page ends, from a start off a page's edge.
  for (size_t bytes : {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{3 << 20}}) {
    std::vector<char> buffer(bytes + 2 * 4096, 'x');
    char* room = buffer.data() + 4096 + 7;
    touchPages(room, bytes);
    size_t zeros = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
      const bool inside = buffer.data() + i >= room && buffer.data() + i < room + bytes;
      if (!inside) {
        ASSERT_EQ(buffer[i], 'x') << bytes << " at " << i;
      }
      zeros += buffer[i] == 0;
    }
    EXPECT_GE(zeros, (bytes + 4095) / 4096) << bytes;
  }
  touchPages(nullptr, 100);
  char one = 'x';
  touchPages(&one, 0);
  EXPECT_EQ(one, 'x');
}

TEST(ParallelSlicesTest, MovingBytesEndsAsMemmoveDoes) {
  // Down and up by a record or a few, sizes on both sides of the sliced move, and a shift too
  // long to slice; the bytes around the moved range stay as they were.
  constexpr size_t kMb = size_t{1} << 20;
  const struct {
    size_t bytes;
    long shift;
  } cases[] = {{100, -3},      {100, 3},         {9 * kMb, -264},     {9 * kMb, 264},
               {33 * kMb + 5, -264 * 3}, {33 * kMb + 5, 264 * 3}, {40 * kMb, -1}, {40 * kMb, 1},
               {17 * kMb, -static_cast<long>(2 * kMb)}, {17 * kMb, static_cast<long>(2 * kMb)}};
  for (const auto& c : cases) {
    const size_t margin = static_cast<size_t>(std::abs(c.shift)) + 64;
    std::vector<unsigned char> seen(c.bytes + 2 * margin);
    for (size_t i = 0; i < seen.size(); ++i) seen[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    std::vector<unsigned char> expected = seen;
    unsigned char* from = seen.data() + margin;
    std::memmove(expected.data() + margin + c.shift, expected.data() + margin, c.bytes);
    moveBytes(from + c.shift, from, c.bytes);
    ASSERT_TRUE(seen == expected) << c.bytes << " by " << c.shift;
  }
}

}  // namespace
}  // namespace vp::db
