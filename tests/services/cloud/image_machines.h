#pragma once
// Machines of one user for the screenshot cloud tests: each its own journal, preferences,
// signed-in client, sync engine and object store over the fixture's server; the machine
// with screens reads its files from the program's images folder, one that never had the
// other machine's files.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/platform/timer_clock.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"
#include "state/container/provider_container.h"

namespace vp::test {

// A machine, and when its test runs it as the app does, the container that holds its
// providers alive (with its socket, when it has one).
struct ImageMachine {
  std::filesystem::path dir;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<CloudStorageService> storage;
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<state::Subscription> kept;

  ~ImageMachine() {
    kept.clear();
    container.reset();
    realtime.reset();
    service.reset();
    if (db) db->close();
  }
  db::Connection& conn() { return db->connection(); }
};

class ImageMachinesCloudTest : public ::testing::Test {
 protected:
  explicit ImageMachinesCloudTest(std::string folderPrefix) : _folderPrefix(std::move(folderPrefix)) {}

  CloudFixture& cloud = CloudFixture::instance();
  std::filesystem::path root;
  CloudSession user;
  std::vector<std::unique_ptr<ImageMachine>> machines;

  void SetUp() override {
    cloud.resetData();
    root = std::filesystem::temp_directory_path() / (_folderPrefix + std::to_string(std::random_device()()));
    std::filesystem::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    SyncRetrySchedule::clearAllForTesting();
    user = cloud.makeUser();
    setenv("VORN_PLIX_HOME", (root / "b-home").c_str(), 1);
    AppPaths::resetForTesting();
    clearTradePictureCache();
    setups::clearSetupPictureCache();
  }
  void TearDown() override {
    machines.clear();
    clearTradePictureCache();
    setups::clearSetupPictureCache();
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
    std::filesystem::remove_all(root);
  }

  // `storageUrl`: where its object-store calls go (the server when empty).
  ImageMachine& machine(const std::string& name, QString storageUrl = {}) {
    auto m = std::make_unique<ImageMachine>();
    m->dir = root / name;
    std::filesystem::create_directories(m->dir);
    m->db = std::make_shared<db::AppDatabase>([dir = m->dir] { return dir; });
    m->prefs = std::make_shared<PreferencesStore>(m->dir / "prefs.json");
    m->client = signedInClient(cloud.baseUrl(), user);
    m->service = std::make_shared<SyncService>(*m->db, m->client, std::nullopt, m->prefs, m->db);
    m->storage = std::make_shared<CloudStorageService>(
        storageUrl.isEmpty() ? m->client : signedInClient(storageUrl, user));
    machines.push_back(std::move(m));
    return *machines.back();
  }
  // A template, a sheet and trade "t1" on it, in the cloud.
  void journal(ImageMachine& m) {
    const std::string u = user.userId;
    putRow(*m.db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl1", .userId = u, .name = "Futures", .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(*m.db, db::sheetsTable(),
           db::Sheet{.id = "s1", .userId = u, .templateId = "tpl1", .name = "Main", .type = "journal", .icon = "book",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*m.db, db::tradesTable(),
           db::Trade{.id = "t1", .userId = u, .sheetId = "s1", .data = Json::object(), .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0, .context = "live", .source = "manual"});
    m.service->enqueueRecord("table_templates", "tpl1");
    m.service->enqueueRecord("sheets", "s1");
    m.service->enqueueRecord("trades", "t1");
    pushAll(m);
  }
  void pushAll(ImageMachine& m) {
    for (int i = 0; i < 100; ++i) {
      SyncRetrySchedule::advanceForTesting(10 * 60'000);
      std::optional<bool> taken;
      m.service->push([&](bool t) { taken = t; });
      cloud.waitUntil([&] { return taken.has_value(); });
      if (!*taken) return;
    }
  }
  bool pull(ImageMachine& m) {
    std::optional<bool> ok;
    m.service->pull([&](bool v) { ok = v; });
    cloud.waitUntil([&] { return ok.has_value(); });
    return *ok;
  }
  // A picture file of some size, unlike any other, outside every machine's folder.
  std::filesystem::path picture(const std::string& name, QColor color) {
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    for (int i = 0; i < 40; ++i) p.fillRect(i * 16, (i * 37) % 360, 12, 40, QColor((i * 53) % 255, 90, 200));
    p.end();
    const std::filesystem::path file = root / "outside" / name;
    std::filesystem::create_directories(file.parent_path());
    img.save(QString::fromStdString(file.string()));
    return file;
  }

 private:
  std::string _folderPrefix;
};

}  // namespace vp::test
