// Screenshot files between devices through the cloud server's object store: the uploads of
// pending rows, the downloads on a second device, the storage mode's namespaces, and rows
// pulled from the cloud that name files outside the images folder.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

#include "data/database/daos/research_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "server_config.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/image_cloud_support.h"
#include "services/images/image_service.h"
#include "services/images/image_sync_service.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct Entry {
  std::string table, recordId, operation, ns;
  bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.table << "/" << e.recordId << "/" << e.operation << "/" << e.ns;
}

std::vector<Entry> outbox(db::AppDatabase& db) {
  std::vector<Entry> out;
  auto& c = db.connection();
  std::lock_guard lock(c.mutex());
  auto st = c.prepare("SELECT target_table, record_id, operation, namespace FROM sync_queue ORDER BY rowid");
  while (st.step()) out.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3)});
  return out;
}

// A folder this process cannot write, root included: mode 0555 and, where the file system
// has it, the immutable flag. Undone when it goes.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : _folder(std::move(folder)) {
    fs::create_directories(_folder);
    fs::permissions(_folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (writable()) _setImmutable(true);
    _effective = !writable();
  }
  ~ReadOnlyFolder() {
    _setImmutable(false);
    fs::permissions(_folder, fs::perms::owner_all, fs::perm_options::add);
  }
  bool effective() const { return _effective; }

 private:
  bool writable() const {
    const fs::path probe = _folder / ".probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe);
    return true;
  }
  void _setImmutable(bool on) {
    const int fd = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }
  fs::path _folder;
  bool _effective = false;
};

class ImageSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud.resetData();
    user = cloud.makeUser();
    client = signedInClient(cloud.baseUrl(), user);
    storage = std::make_shared<CloudStorageService>(client);
  }
  void TearDown() override { fs::remove_all(outside); }

  std::shared_ptr<ImageSyncService> syncOn(Device& device, ImageSyncService::Namespaces namespaces =
                                                               ImageSyncService::allNamespaces(),
                                           std::shared_ptr<CloudStorageService> over = nullptr) {
    ImageSyncService::Options options;
    options.imagesDir = device.imagesDir();
    options.retryUnit = milliseconds(1);
    return std::make_shared<ImageSyncService>(device.db, over ? over : storage, std::move(namespaces), options);
  }
  // A pending screenshot row of the trade with its file in the images folder.
  std::string addRow(Device& device, const std::string& tradeId, const std::string& bytes,
                     std::optional<std::string> localPath = {}) {
    const std::string id = "img" + std::to_string(++made);
    const fs::path file = device.images() / tradeId / (id + ".png");
    if (!localPath) {
      writeBytes(file, bytes);
      localPath = file.string();
    }
    device.db->connection().run(
        "INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, file_size, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
        id, tradeId, user.userId, keyOf(tradeId, id + ".png"), *localPath, id + ".png",
        static_cast<int64_t>(bytes.size()));
    return id;
  }
  std::string keyOf(const std::string& tradeId, const std::string& name) const {
    return "users/" + user.userId + "/trades/" + tradeId + "/" + name;
  }
  bool stored(const std::string& key) const {
    return fs::exists(cloud.serverConfig().dataDir.toStdString() + "/objects/" + key);
  }
  int pass(const std::shared_ptr<ImageSyncService>& sync, bool upload) {
    return counted([&](auto done) {
      upload ? sync->uploadPendingImages(user.userId, done) : sync->downloadMissingImages(user.userId, done);
    });
  }

  CloudFixture& cloud = CloudFixture::instance();
  CloudSession user;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<CloudStorageService> storage;
  LineCapture lines;
  fs::path outside = freshFolder("outside");
  int made = 0;
};

TEST_F(ImageSyncTest, AnAddedScreenshotIsCompressedQueuedWithItsTradeAndUploaded) {
  Device device(user.userId);
  ImageService service(device.db, nullptr, device.imagesDir(), storage);
  QImage image(700, 700, QImage::Format_RGB32);
  image.fill(qRgb(20, 40, 60));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  writeBytes(outside / "shot.bmp", bmp.toStdString());

  Awaited<std::optional<db::TradeImage>, std::exception_ptr> added;
  service.addImageToTrade((outside / "shot.bmp").string(), "synced", user.userId, added.handler());
  added.wait();
  ASSERT_FALSE(std::get<1>(added.values));
  const auto row = std::get<0>(added.values);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->fileName, row->id + ".png");
  EXPECT_EQ(row->localPath, (device.images() / "synced" / (row->id + ".png")).string());
  EXPECT_TRUE(row->uploadedAt);
  EXPECT_TRUE(stored(keyOf("synced", row->fileName)));
  EXPECT_EQ(outbox(*device.db), (std::vector<Entry>{{"trade_images", row->id, "create", "broker"},
                                                     {"trade_images", row->id, "upsert", "broker"}}));
  EXPECT_TRUE(lines.has("[ImageCompression] shot.bmp: "));
}

TEST_F(ImageSyncTest, ASecondDeviceFetchesTenFilesAPassUntilTwoPassesFindNothing) {
  Device first(user.userId);
  std::vector<std::string> ids;
  for (int i = 0; i < 25; ++i) ids.push_back(addRow(first, i % 2 ? "manual" : "synced", "file " + std::to_string(i)));
  auto up = syncOn(first);
  EXPECT_EQ(up->getPendingUploadCount(user.userId), 25);
  EXPECT_EQ(counted([&](auto done) { up->syncImages(user.userId, done); }), 25);
  EXPECT_EQ(up->getPendingUploadCount(user.userId), 0);
  EXPECT_EQ(outbox(*first.db).size(), 25u);

  // The rows arrive on the second device as pulled, with the first device's paths.
  Device second(user.userId);
  for (const auto& row : first.db->tradeImagesDao().getAllImagesForUser(user.userId)) {
    db::TradeImagesCompanion copy;
    copy.id = row.id;
    copy.tradeId = row.tradeId;
    copy.userId = row.userId;
    copy.storagePath = row.storagePath;
    copy.localPath = row.localPath;
    copy.fileName = row.fileName;
    copy.fileSize = row.fileSize;
    copy.createdAt = row.createdAt;
    copy.uploadedAt = row.uploadedAt;
    second.db->tradeImagesDao().insertImage(copy);
  }
  auto down = syncOn(second);
  std::vector<int> passes;
  for (int i = 0; i < 5; ++i) passes.push_back(pass(down, false));
  EXPECT_EQ(passes, (std::vector<int>{10, 10, 5, 0, 0}));
  for (int i = 0; i < 25; ++i) {
    const std::string trade = i % 2 ? "manual" : "synced";
    EXPECT_EQ(readBytes(second.images() / trade / (ids[i] + ".png")), "file " + std::to_string(i));
  }
  EXPECT_EQ(second.db->tradeImagesDao().getAllImagesForUser(user.userId),
            first.db->tradeImagesDao().getAllImagesForUser(user.userId))
      << "the rows are not changed";

  fs::remove_all(second.images());
  EXPECT_EQ(counted([&](auto done) { down->syncImages(user.userId, done); }), 25);
  EXPECT_EQ(lines.count("[ImageSync] Downloaded trade image: "), 50);
  EXPECT_TRUE(lines.has("[ImageSync] Image sync complete. Total synced: 25"));
}

TEST_F(ImageSyncTest, PassesTakeTenOfEachKindAndTargetedUploadsTakeAll) {
  Device device(user.userId);
  for (int i = 0; i < 12; ++i) addRow(device, "manual", "m" + std::to_string(i));
  auto& c = device.db->connection();
  c.run("INSERT INTO setups (id, user_id, identifier, name, created_at, updated_at) VALUES ('st', ?, 'A', 'A', 0, 0)",
        user.userId);
  writeBytes(device.images() / "st" / "si.png", "setup");
  c.run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, created_at) "
        "VALUES ('si', 'st', ?, ?, ?, 'si.png', 0), ('nopath', 'st', ?, ?, NULL, 'x.png', 0)",
        user.userId, "users/" + user.userId + "/setups/st/si.png", (device.images() / "st" / "si.png").string(),
        user.userId, "users/" + user.userId + "/setups/st/x.png");
  c.run("INSERT INTO research_studies (id, user_id, name, template_id, created_at, updated_at) "
        "VALUES ('study', ?, 'S', 'tpl', 0, 0)",
        user.userId);
  writeBytes(device.images() / "research" / "e1.png", "research");
  c.run("INSERT INTO research_entries (id, study_id, user_id, data, screenshot_path, created_at, updated_at) "
        "VALUES ('e1', 'study', ?, '{}', ?, 0, 0)",
        user.userId, (device.images() / "research" / "e1.png").string());
  auto sync = syncOn(device);

  EXPECT_EQ(sync->getPendingUploadCount(user.userId), 14) << "a setup image without a local path is not counted";
  EXPECT_EQ(pass(sync, true), 12);  // 10 trade images, a setup image, a research screenshot
  EXPECT_TRUE(lines.has("[ImageSync] SKIP setup image nopath: localPath is null"));
  const auto entry = device.db->researchDao().getEntryRaw("e1");
  const std::string researchKey = "users/" + user.userId + "/research/study/e1/screenshot.png";
  EXPECT_EQ(entry->screenshotStoragePath, researchKey);
  EXPECT_TRUE(stored(researchKey));
  EXPECT_EQ(counted([&](auto done) { sync->uploadTradeImages(user.userId, {"manual"}, done); }), 2);
  EXPECT_EQ(sync->getPendingUploadCount(user.userId), 0);
  const std::string log = lines.syncLog();
  EXPECT_NE(log.find("uploadTradeImages: ids=1, isEnabled=true"), std::string::npos);
  EXPECT_NE(log.find("uploadTradeImages: 2 pending images to upload"), std::string::npos);

  // Without cloud storage nothing moves, but the targeted uploads say so.
  auto off = std::make_shared<ImageSyncService>(device.db, nullptr);
  EXPECT_EQ(counted([&](auto done) { off->uploadSetupImages(user.userId, {"st"}, done); }), 0);
  EXPECT_EQ(counted([&](auto done) { off->syncImages(user.userId, done); }), 0);
  EXPECT_NE(lines.syncLog().find("uploadSetupImages: ids=1, isEnabled=false"), std::string::npos);
}

TEST_F(ImageSyncTest, AFileThatIsGoneStopsTheUploadsAfterFourEmptyPasses) {
  Device device(user.userId);
  const std::string id = addRow(device, "manual", "x");
  fs::remove(device.images() / "manual" / (id + ".png"));
  auto sync = syncOn(device);
  EXPECT_EQ(counted([&](auto done) { sync->syncImages(user.userId, done); }), 0);
  for (const char* line : {"[ImageSync] Upload: 0/1 succeeded, retry 1 in 2s", "retry 2 in 4s", "retry 3 in 8s",
                           "[ImageSync] Upload: 1 still pending after 4 retries, stopping"})
    EXPECT_TRUE(lines.has(line)) << line;
  EXPECT_EQ(lines.count("[ImageSync] SKIP trade image " + id + ": file not found at "), 4);
}

// Faults of rows from elsewhere and of the network, one case each.
TEST_F(ImageSyncTest, OnlyTheImagesFolderIsTouchedOnlyTheModesImagesLeaveAndOnlyWholeFilesCount) {
  // Rows pulled from the cloud naming files outside the images folder.
  {
    Device device(user.userId);
    writeBytes(device.root / ".bashrc", "mine");
    writeBytes(outside / "victim.png", "mine too");
    // An object exists for each crafted row, so a download would have something to write.
    writeBytes(outside / "object.png", "from the cloud");
    const std::vector<std::string> crafted = {"../../.bashrc", (outside / "victim.png").string(),
                                              "/elsewhere/images/../../victim.png", "manual/a:b.png"};
    std::vector<std::string> ids;
    for (const auto& path : crafted) ids.push_back(addRow(device, "manual", "", path));
    for (const auto& id : ids)
      ASSERT_TRUE(counted([&](auto done) {
        storage->uploadFile(outside / "object.png", keyOf("manual", id + ".png"),
                            [done](bool ok) { done(ok ? 1 : 0, nullptr); });
      }));
    auto sync = syncOn(device);
    EXPECT_EQ(pass(sync, true), 0) << "nothing outside is uploaded";
    EXPECT_EQ(pass(sync, false), 0) << "nothing is written for them";
    EXPECT_EQ(readBytes(device.root / ".bashrc"), "mine");
    EXPECT_EQ(readBytes(outside / "victim.png"), "mine too");
    EXPECT_TRUE(!fs::exists(device.images() / "manual") || fs::is_empty(device.images() / "manual"));
    for (const auto& id : ids)
      EXPECT_TRUE(lines.has("[ImageSync] SKIP trade image " + id + ": local path does not re-root")) << id;
    ImageService service(device.db, nullptr, device.imagesDir(), storage);
    for (const auto& id : ids) service.deleteImage(id);
    EXPECT_EQ(readBytes(device.root / ".bashrc"), "mine");
    EXPECT_EQ(readBytes(outside / "victim.png"), "mine too");
  }
  // Local + Broker: the manual trade's screenshot stays, the broker trade's goes.
  {
    Device device(user.userId);
    ImageService service(device.db, nullptr, device.imagesDir(), storage, {"broker"});
    writeBytes(outside / "small.png", "tiny");
    std::map<std::string, db::TradeImage> rows;
    for (const char* trade : {"manual", "synced"}) {
      Awaited<std::optional<db::TradeImage>, std::exception_ptr> added;
      service.addImageToTrade((outside / "small.png").string(), trade, user.userId, added.handler());
      added.wait();
      ASSERT_TRUE(std::get<0>(added.values));
      rows[trade] = *std::get<0>(added.values);
    }
    EXPECT_FALSE(rows["manual"].uploadedAt);
    EXPECT_FALSE(stored(rows["manual"].storagePath));
    EXPECT_TRUE(rows["synced"].uploadedAt);
    EXPECT_TRUE(stored(rows["synced"].storagePath));
    EXPECT_EQ(outbox(*device.db), (std::vector<Entry>{{"trade_images", rows["manual"].id, "create", "general"},
                                                      {"trade_images", rows["synced"].id, "create", "broker"},
                                                      {"trade_images", rows["synced"].id, "upsert", "broker"}}));
    auto sync = syncOn(device, {"broker"});
    addRow(device, "synced", "later");
    EXPECT_EQ(sync->getPendingUploadCount(user.userId), 1);
    EXPECT_EQ(pass(sync, true), 1);
    EXPECT_EQ(counted([&](auto done) { sync->uploadTradeImages(user.userId, {"manual"}, done); }), 0);
    EXPECT_FALSE(stored(rows["manual"].storagePath));
    EXPECT_EQ(outbox(*device.db).back().ns, "broker");
  }
  // A download cut short leaves no file; the next pass fetches it.
  {
    Device first(user.userId);
    const std::string id = addRow(first, "manual", std::string(5000, 'z'));
    ASSERT_EQ(pass(syncOn(first), true), 1);
    Device second(user.userId);
    second.db->connection().run(
        "INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at) "
        "VALUES (?, 'manual', ?, ?, ?, ?, 0)",
        id, user.userId, keyOf("manual", id + ".png"), (first.images() / "manual" / (id + ".png")).string(),
        id + ".png");
    CuttingRelay relay(portOf(cloud.baseUrl()));
    auto relayed = std::make_shared<CloudStorageService>(signedInClient(relay.baseUrl(), user));
    auto sync = syncOn(second, ImageSyncService::allNamespaces(), relayed);
    relay.cutNextReplyTo("GET /storage/v1/object/");
    EXPECT_EQ(pass(sync, false), 0);
    EXPECT_TRUE(relay.cutDone());
    EXPECT_TRUE(fs::is_empty(second.images() / "manual")) << "neither the file nor a temporary one stays";
    EXPECT_TRUE(lines.has("[CloudStorage] Download failed: "));
    EXPECT_EQ(pass(sync, false), 1);
    EXPECT_EQ(readBytes(second.images() / "manual" / (id + ".png")), std::string(5000, 'z'));
  }
}

// An images folder that cannot be written: adding fails with nothing stored, a download
// fails with its line and leaves the row for a later pass.
TEST_F(ImageSyncTest, AReadOnlyImagesFolderStoresNothingAndLosesNothing) {
  Device first(user.userId);
  const std::string id = addRow(first, "manual", std::string(3000, 'q'));
  ASSERT_EQ(pass(syncOn(first), true), 1);

  Device second(user.userId);
  second.db->connection().run(
      "INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at) "
      "VALUES (?, 'manual', ?, ?, ?, ?, 0)",
      id, user.userId, keyOf("manual", id + ".png"), (first.images() / "manual" / (id + ".png")).string(),
      id + ".png");
  fs::create_directories(second.images() / "manual");
  writeBytes(outside / "shot.png", "pixels");
  {
    ReadOnlyFolder readOnly(second.images() / "manual");
    if (!readOnly.effective()) GTEST_SKIP() << "this file system lets the process write a read-only folder";
    ImageService service(second.db, nullptr, second.imagesDir(), storage);
    Awaited<std::optional<db::TradeImage>, std::exception_ptr> added;
    service.addImageToTrade((outside / "shot.png").string(), "manual", user.userId, added.handler());
    added.wait();
    EXPECT_FALSE(std::get<0>(added.values));
    EXPECT_TRUE(std::get<1>(added.values));
    EXPECT_EQ(second.db->connection().queryInt("SELECT COUNT(*) FROM trade_images"), 1);
    EXPECT_TRUE(outbox(*second.db).empty());

    auto sync = syncOn(second);
    Awaited<int, std::exception_ptr> downloaded;
    sync->downloadMissingImages(user.userId, downloaded.handler());
    downloaded.wait();
    EXPECT_EQ(std::get<0>(downloaded.values), 0);
    EXPECT_TRUE(fs::is_empty(second.images() / "manual"));
  }
  EXPECT_EQ(pass(syncOn(second), false), 1);
  EXPECT_EQ(readBytes(second.images() / "manual" / (id + ".png")), std::string(3000, 'q'));
}

}  // namespace
}  // namespace vp::test
