#include "services/images/image_service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../import/inserter/import_db_fixture.h"
#include "data/database/daos/trade_images_dao.h"
#include "services/platform/open_file_dialog.h"

namespace vp::import_tests {
namespace {

namespace fs = std::filesystem;

class ImageServiceTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) "
               "VALUES ('t1', 'u1', 's1', '{}', 0, 0)");
    picker = std::make_shared<ScriptedOpenFileDialog>();
    service = std::make_unique<ImageService>(std::shared_ptr<db::AppDatabase>(db.get(), [](db::AppDatabase*) {}),
                                             picker, [this] { return root / "images"; });
  }
  fs::path writeFile(const std::string& name, const std::string& bytes) {
    fs::path p = root / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::shared_ptr<ScriptedOpenFileDialog> picker;
  std::unique_ptr<ImageService> service;
};

TEST_F(ImageServiceTest, PickImageAsksForPicturesAndPassesCancelOn) {
  EXPECT_EQ(service->pickImage(), std::nullopt);
  picker->setAnswer("/tmp/shot.png");
  EXPECT_EQ(service->pickImage(), "/tmp/shot.png");
  ASSERT_EQ(picker->requests.size(), 2u);
  EXPECT_EQ(picker->requests[0].filterName, "Images");
  EXPECT_NE(std::find(picker->requests[0].allowedExtensions.begin(), picker->requests[0].allowedExtensions.end(), "png"),
            picker->requests[0].allowedExtensions.end());
  EXPECT_EQ(ImageService(nullptr, nullptr, [] { return fs::path(); }).pickImage(), std::nullopt);
}

TEST_F(ImageServiceTest, AddImageCopiesIntoTheTradesFolderAndQueuesTheRow) {
  const auto source = writeFile("Shot.PNG", "pixels");
  const db::TradeImage row = service->addImageToTrade(source.string(), "t1", "u1");
  EXPECT_EQ(row.fileName, row.id + ".png");
  EXPECT_EQ(row.storagePath, "users/u1/trades/t1/" + row.fileName);
  const fs::path copy = root / "images" / "t1" / row.fileName;
  EXPECT_EQ(row.localPath, copy.string());
  EXPECT_EQ(row.fileSize, 6);
  EXPECT_EQ(row.createdAt, kNow);
  EXPECT_EQ(row.uploadedAt, std::nullopt);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(source));
  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].targetTable, "trade_images");
  EXPECT_EQ(entries[0].recordId, row.id);
  EXPECT_EQ(entries[0].operation, "create");
  EXPECT_EQ(entries[0].payload, "{}");
}

TEST_F(ImageServiceTest, FailuresWriteNothingAndLeaveNoCopy) {
  EXPECT_THROW(service->addImageToTrade((root / "missing.png").string(), "t1", "u1"), std::exception);
  EXPECT_THROW(service->addImageToTrade(root.string(), "t1", "u1"), std::exception);  // a folder
  const auto source = writeFile("a.jpg", "x");
  EXPECT_THROW(service->addImageToTrade(source.string(), "../escape", "u1"), std::invalid_argument);
  conn().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(service->addImageToTrade(source.string(), "t1", "u1"), std::exception);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images"), 0);
  EXPECT_TRUE(!fs::exists(root / "images" / "t1") || fs::is_empty(root / "images" / "t1"));
}

TEST_F(ImageServiceTest, DeleteImageSoftDeletesQueuesAndRemovesOnlyAConfinedFile) {
  const auto source = writeFile("shot.png", "pixels");
  const db::TradeImage kept = service->addImageToTrade(source.string(), "t1", "u1");
  const db::TradeImage gone = service->addImageToTrade(source.string(), "t1", "u1");
  // A row from another device pointing outside the images folder: the row goes, the file stays.
  const auto foreign = writeFile("foreign.png", "theirs");
  conn().run("UPDATE trade_images SET local_path = '" + foreign.string() + "', user_id = 'u2' WHERE id = '" +
             kept.id + "'");

  service->deleteImage(gone.id);
  service->deleteImage(kept.id);
  service->deleteImage("unknown");

  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images WHERE deleted_at IS NULL"), 0);
  EXPECT_FALSE(fs::exists(*gone.localPath));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(source));
  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 4u);  // two creates, two deletes
  EXPECT_EQ(entries[2].recordId, gone.id);
  EXPECT_EQ(entries[2].operation, "delete");
  EXPECT_EQ(entries[2].userId, "u1");
  EXPECT_EQ(entries[3].recordId, kept.id);
  EXPECT_EQ(entries[3].userId, "u2");
}

}  // namespace
}  // namespace vp::import_tests
