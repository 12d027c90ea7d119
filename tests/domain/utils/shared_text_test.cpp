#include "domain/utils/shared_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vp {
namespace {

TEST(SharedText, ReadsAsTheOptionalTextItReplaces) {
  const SharedText none;
  const SharedText es = std::string("ES");
  const std::optional<std::string> absent;
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(none, absent);
  EXPECT_NE(none, "");
  EXPECT_EQ(none.value_or("-"), "-");
  EXPECT_THROW((void)none.value(), std::bad_optional_access);
  EXPECT_EQ(std::optional<std::string>(none), std::nullopt);
  EXPECT_EQ(Json(none), Json(nullptr));

  ASSERT_TRUE(es);
  EXPECT_EQ(*es, "ES");
  EXPECT_EQ(es->size(), 2u);
  EXPECT_EQ(es, "ES");
  EXPECT_EQ(es, std::string("ES"));
  EXPECT_EQ(es, std::optional<std::string>("ES"));
  EXPECT_NE(es, "NQ");
  EXPECT_NE(es, absent);
  EXPECT_NE(es, none);
  EXPECT_EQ(es.value_or("-"), "ES");
  EXPECT_EQ(std::optional<std::string>(es), "ES");
  EXPECT_EQ(Json(es), Json("ES"));
  // Equal texts are equal whether or not they share a block.
  EXPECT_EQ(es, SharedText("ES"));
  EXPECT_FALSE(es.sameBlock(SharedText("ES")));

  SharedText t = es;
  EXPECT_TRUE(t.sameBlock(es));
  t = std::optional<std::string>("NQ");
  EXPECT_EQ(t, "NQ");
  EXPECT_EQ(es, "ES");
  t = std::nullopt;
  EXPECT_FALSE(t);
  t = es;
  t.reset();
  EXPECT_FALSE(t);
  EXPECT_EQ(es, "ES");
}

TEST(SharedText, ReusedTextsShareABlockAndKeepTheirText) {
  const SharedText a = SharedText::reused("Long");
  const SharedText b = SharedText::reused(std::string("Long"));
  EXPECT_TRUE(a.sameBlock(b));
  // Many other texts pass through the cache: each still reads as its own text.
  std::vector<SharedText> others;
  for (int i = 0; i < 5000; ++i) others.push_back(SharedText::reused("setup " + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(others[i], "setup " + std::to_string(i));
  EXPECT_EQ(a, "Long");
  EXPECT_EQ(SharedText::reused(""), "");
  const std::string note(200, 'x');
  EXPECT_EQ(SharedText::reused(note), note);
}

// Copies made and dropped on many threads at once leave the text whole.
TEST(SharedText, CopiesMayGoToOtherThreads) {
  const SharedText shared = std::string(40, 's');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SharedText copy = shared;
        SharedText moved = std::move(copy);
        if (moved->size() != 40) std::abort();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared, std::string(40, 's'));
}

// The owner's id and a trade's origin: every record read holds the same block, and each
// reads, compares and orders as the plain string it replaces (empty when never set).
TEST(SharedString, RecordsReadInTurnShareOneBlockAndReadAsTheString) {
  const SharedString none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, "");
  EXPECT_EQ(none.str(), std::string());
  EXPECT_EQ(Json(none), Json(""));

  std::vector<SharedString> owners;
  for (int i = 0; i < 3; ++i) owners.emplace_back(std::string_view("user-7f3a"));
  EXPECT_TRUE(owners[0].sameBlock(owners[2]));
  const std::string& plain = owners[1];
  EXPECT_EQ(plain, "user-7f3a");
  EXPECT_EQ(std::string_view(owners[1]), "user-7f3a");
  EXPECT_EQ(owners[0], std::string("user-7f3a"));
  EXPECT_NE(owners[0], SharedString("user-7f3b"));
  EXPECT_LT(owners[0], SharedString("user-7f3b"));
  EXPECT_EQ(Json(owners[0]), Json("user-7f3a"));
  EXPECT_EQ(owners[0].size(), 9u);
}

}  // namespace
}  // namespace vp
