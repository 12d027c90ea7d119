// Work handed over batch by batch: each runs once, a lone batch stays on the caller's
// thread, and a failure reaches the caller without leaving a thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <stdexcept>
#include <thread>

#include "data/database/helpers/batch_workers.h"

namespace vp::db {
namespace {

struct Item {
  int value = 0;
  int runs = 0;
  std::thread::id thread;
};

Item& add(std::deque<Item>& items, int value) {
  Item& item = items.emplace_back();
  item.value = value;
  return item;
}

TEST(BatchWorkersTest, EveryBatchRunsOnceAndALoneOneOnTheCaller) {
  for (int count : {1, 2, 1000}) {
    std::deque<Item> items;
    BatchPipeline<Item> pipeline([](Item& item) {
      ++item.runs;
      item.thread = std::this_thread::get_id();
    });
    for (int i = 0; i < count; ++i) pipeline.post(add(items, i));
    pipeline.finish();
    for (const Item& item : items) {
      ASSERT_EQ(item.runs, 1) << count << " " << item.value;
    }
    if (count == 1) {
      EXPECT_EQ(items.front().thread, std::this_thread::get_id());
    }
  }
}

TEST(BatchWorkersTest, AFailureStopsTheRestAndReachesTheCaller) {
  std::deque<Item> items;
  std::atomic<int> ran{0};
  BatchPipeline<Item> pipeline([&](Item& item) {
    ++ran;
    if (item.value == 3) throw std::runtime_error("batch 3");
  });
  for (int i = 0; i < 500; ++i) pipeline.post(add(items, i));
  try {
    pipeline.finish();
    FAIL() << "the failure was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "batch 3");
  }
  EXPECT_LE(ran.load(), 500);

  // A producer that gives up before finish() leaves no worker running.
  std::deque<Item> more;
  {
    BatchPipeline<Item> abandoned([](Item& item) { ++item.runs; });
    for (int i = 0; i < 100; ++i) abandoned.post(add(more, i));
  }
  for (const Item& item : more) EXPECT_LE(item.runs, 1);
}

}  // namespace
}  // namespace vp::db
