/*
 * Checks the upload queue of screenshots, their soft deletion, annotation updates and the
 * constraints on inserting them. The upload tests act as the caller would: fetch a batch, mark
 * each image as uploaded, and fetch again until nothing is left. Update methods return the number
 * of rows they changed, and the tests use that to tell a hit from an unknown id.
 */
#include "data/database/daos/trade_images_dao.h"

#include <set>

#include "trade_store_fixture.h"

namespace vp::db::trade_store_tests {
namespace {

using TradeImagesDaoTest = TradeStoreTest;

TEST_F(TradeImagesDaoTest, UploadRoundsTakeTenAtATime) {
  addTrade("t", Json::object());
  conn().transaction([&] {
    for (int i = 0; i < 25; ++i) addImage("i" + std::to_string(i), "t");
  });
  std::set<std::string> seen;
  std::vector<size_t> rounds;
  // The loop ends only because marking an image takes it out of the next batch.
  for (auto batch = images().getNotUploadedImages("u1"); !batch.empty(); batch = images().getNotUploadedImages("u1")) {
    rounds.push_back(batch.size());
    for (const TradeImage& image : batch) {
      EXPECT_TRUE(seen.insert(image.id).second) << image.id;
      EXPECT_EQ(images().markAsUploaded(image.id), 1);
    }
    // Stops the test if images keep coming back as pending, which would otherwise loop forever. 25
    // images need three rounds: 10, 10 and 5.
    ASSERT_LE(rounds.size(), 3u);
  }
  EXPECT_EQ(rounds, (std::vector<size_t>{10, 10, 5}));
  EXPECT_EQ(images().countNotUploaded("u1"), 0);
  EXPECT_EQ(images().countImagesForUser("u1"), 25);
}

TEST_F(TradeImagesDaoTest, PendingCountingAndSoftDeletes) {
  addTrade("t", Json::object());
  addTrade("t2", Json::object());
  addImage("nopath", "t", std::nullopt, 1);
  addImage("older", "t", "a.png", 2);
  addImage("newer", "t", "b.png", 3);
  addImage("gone", "t", "c.png", 4, 9);
  addImage("elsewhere", "t2", "d.png", 5);

  // The four are nopath, older, newer and elsewhere; the deleted image is never offered for
  // upload.
  EXPECT_EQ(images().getNotUploadedImages("u1").size(), 4u);  // the path-less one too
  EXPECT_EQ(images().countNotUploaded("u1"), 3);              // but it is not counted
  // Naming the same trade twice does not return its three images twice.
  EXPECT_EQ(images().getNotUploadedImagesForTrades("u1", {"t", "t"}).size(), 3u);
  EXPECT_TRUE(images().getNotUploadedImagesForTrades("u1", {}).empty());

  std::vector<std::string> order;
  for (const TradeImage& i : images().getImagesForTrade("t")) order.push_back(i.id);
  // Newest first, by creation times 3, 2 and 1.
  EXPECT_EQ(order, (std::vector<std::string>{"newer", "older", "nopath"}));
  EXPECT_FALSE(images().getImageById("gone"));
  ASSERT_TRUE(images().getImageByIdRaw("gone"));

  setNow(1'800'000'000);
  // Deleting by trade touches only the live images, so the one already deleted is not in the
  // count.
  EXPECT_EQ(images().softDeleteImagesForTrade("t"), 3);
  EXPECT_EQ(images().getImageByIdRaw("gone")->deletedAt, 9);  // earlier stamp kept
  // Deleting by image id behaves differently: it also matches a deleted row and replaces its
  // stamp.
  EXPECT_EQ(images().softDeleteImage("gone"), 1);
  EXPECT_EQ(images().getImageByIdRaw("gone")->deletedAt, 1'800'000'000);
  // An upload that finishes after the deletion can still be recorded.
  EXPECT_EQ(images().markAsUploaded("gone"), 1);
  EXPECT_EQ(images().getImageByIdRaw("gone")->uploadedAt, 1'800'000'000);
  EXPECT_EQ(images().markAsUploaded("unknown"), 0);

  EXPECT_EQ(images().updateAnnotations("older", std::string("{\"items\":[]}"), false), 1);
  EXPECT_EQ(images().getImageByIdRaw("older")->annotationsJson, "{\"items\":[]}");
  // Passing nullopt clears the stored annotations; it does not mean "leave unchanged".
  EXPECT_EQ(images().updateAnnotations("older", std::nullopt, true), 1);
  auto cleared = images().getImageByIdRaw("older");
  EXPECT_EQ(cleared->annotationsJson, std::nullopt);
  EXPECT_TRUE(cleared->annotationsVisible);
}

TEST_F(TradeImagesDaoTest, InsertNeedsItsTrade) {
  addTrade("t", Json::object());
  TradeImagesCompanion c;
  c.id = std::string("i");
  c.tradeId = std::string("t");
  c.userId = std::string("u1");
  c.storagePath = std::string("users/u1/trades/t/i.png");
  c.fileName = std::string("i.png");
  c.createdAt = int64_t{1};
  images().insertImage(c);
  // The visibility was not set above, so true is the default.
  EXPECT_TRUE(images().getImageById("i")->annotationsVisible);
  // A plain insert does not replace an existing row.
  EXPECT_THROW(images().insertImage(c), SqlError);  // existing id
  c.id = std::string("j");
  c.tradeId = std::string("no-such-trade");
  EXPECT_THROW(images().insertImage(c), SqlError);
  // The table itself refuses a flag value of 2, even when SQL bypasses the DAO.
  EXPECT_THROW(conn().run("UPDATE trade_images SET annotations_visible = 2 WHERE id = 'i'"), SqlError);
}

}  // namespace
}  // namespace vp::db::trade_store_tests
