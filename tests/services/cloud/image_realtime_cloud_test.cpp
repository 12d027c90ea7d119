// A screenshot attached on one device reaches the user's other device, running as the app
// runs it (its realtime socket open, its pusher alive), with nothing else changed: the
// image row's announcement starts that device's pull, and the pull fetches the file. A
// setup's image the same way.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/image_cloud_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/images/image_service.h"
#include "services/images/image_sync_service.h"
#include "services/platform/timer_clock.h"
#include "services/setup_service.h"
#include "services/sync_debouncer.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/realtime_client_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;

struct RunningMachine {
  fs::path dir;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<CloudStorageService> storage;
  std::shared_ptr<ManualTimerClock> socketClock = std::make_shared<ManualTimerClock>();
  std::shared_ptr<backend::RealtimeClient> realtime;
  std::unique_ptr<state::ProviderContainer> container;
  std::vector<state::Subscription> kept;

  ~RunningMachine() {
    kept.clear();
    container.reset();
    realtime.reset();
    service.reset();
    if (db) db->close();
  }
};

class ImageRealtimeCloud : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  fs::path root;
  CloudSession user;
  std::vector<std::unique_ptr<RunningMachine>> machines;

  void SetUp() override {
    cloud.resetData();
    root = fs::temp_directory_path() / ("vp_image_realtime_" + std::to_string(std::random_device()()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    SyncRetrySchedule::clearAllForTesting();
    user = cloud.makeUser();
    // B reads its files from the program's images folder, one that never had A's files.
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
    fs::remove_all(root);
  }

  RunningMachine& machine(const std::string& name) {
    auto m = std::make_unique<RunningMachine>();
    m->dir = root / name;
    fs::create_directories(m->dir);
    m->db = std::make_shared<db::AppDatabase>([dir = m->dir] { return dir; });
    m->prefs = std::make_shared<PreferencesStore>(m->dir / "prefs.json");
    m->client = signedInClient(cloud.baseUrl(), user);
    m->service = std::make_shared<SyncService>(*m->db, m->client, std::nullopt, m->prefs, m->db);
    m->storage = std::make_shared<CloudStorageService>(m->client);
    machines.push_back(std::move(m));
    return *machines.back();
  }
  // As the app runs it: real timers, its socket, its pusher and its realtime pull alive.
  RunningMachine& runningMachine(const std::string& name) {
    RunningMachine& m = machine(name);
    m.realtime = std::shared_ptr<backend::RealtimeClient>(
        backend::RealtimeClient::forCloud(*m.client, cloud.publishableKey(), m.socketClock).release());
    m.container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(m.db),
        state::preferencesStoreProvider.overrideWithValue(m.prefs),
        state::supabaseClientProvider.overrideWithValue(m.client),
        state::cloudSyncEnabledProvider.overrideWithValue(true),
        state::syncServiceProvider.overrideWithValue(m.service),
        state::realtimeClientProvider.overrideWithValue(m.realtime),
        state::syncTimerClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(std::make_shared<QtTimerClock>())),
        state::cloudStorageProvider.overrideWithValue(m.storage),
        state::imageSyncServiceProvider.overrideWithValue(std::make_shared<ImageSyncService>(m.db, m.storage)),
    });
    m.kept.push_back(m.container->listen(state::pushOnEnqueueProvider, [](const auto&) {}));
    m.kept.push_back(m.container->listen(state::realtimePullProvider, [](const auto&) {}));
    return m;
  }
  void pushAll(RunningMachine& m) {
    for (int i = 0; i < 100; ++i) {
      SyncRetrySchedule::advanceForTesting(10 * 60'000);
      std::optional<bool> taken;
      m.service->push([&](bool t) { taken = t; });
      cloud.waitUntil([&] { return taken.has_value(); });
      if (!*taken) return;
    }
  }
  bool pull(RunningMachine& m) {
    std::optional<bool> ok;
    m.service->pull([&](bool v) { ok = v; });
    cloud.waitUntil([&] { return ok.has_value(); });
    return *ok;
  }
  // Turns the event loop until `condition` or `ms` have passed; whether it came.
  bool within(int ms, const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    cloud.waitUntil([&] { return condition() || clock.elapsed() > ms; });
    return condition();
  }
  fs::path picture(const std::string& name, QColor color) {
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    for (int i = 0; i < 20; ++i) p.fillRect(i * 16, (i * 37) % 200, 12, 30, QColor((i * 53) % 255, 90, 200));
    p.end();
    const fs::path file = root / "outside" / name;
    fs::create_directories(file.parent_path());
    img.save(QString::fromStdString(file.string()));
    return file;
  }
};

TEST_F(ImageRealtimeCloud, AScreenshotAttachedOnOneDeviceShowsOnTheOtherWithoutAnyOtherChange) {
  RunningMachine& a = machine("a");
  const std::string u = user.userId;
  putRow(*a.db, db::tableTemplatesTable(),
         db::TableTemplate{.id = "tpl1", .userId = u, .name = "Futures", .createdAt = kSyncCloudT0,
                           .updatedAt = kSyncCloudT0});
  putRow(*a.db, db::sheetsTable(),
         db::Sheet{.id = "s1", .userId = u, .templateId = "tpl1", .name = "Main", .type = "journal", .icon = "book",
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
  putRow(*a.db, db::tradesTable(),
         db::Trade{.id = "t1", .userId = u, .sheetId = "s1", .data = Json::object(), .sortOrder = 0,
                   .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0, .context = "live", .source = "manual",
                   .isEdited = false});
  a.service->enqueueRecord("table_templates", "tpl1");
  a.service->enqueueRecord("sheets", "s1");
  a.service->enqueueRecord("trades", "t1");
  pushAll(a);
  auto setupsA = std::make_unique<SetupService>(a.db, setupOutboxOver(a.service), setupCloudFilesOver(a.storage),
                                                [dir = a.dir] { return dir / "images"; });
  const std::string setupId = setupsA->createSetup(u, "ORB", "Opening range");
  pushAll(a);

  // B has the journal, runs with its socket joined, and shows the trade's screenshots.
  RunningMachine& b = runningMachine("b");
  ASSERT_TRUE(pull(b));
  auto puller = b.container->read(state::realtimePullProvider);
  ASSERT_TRUE(puller);
  cloud.waitUntil([&] { return b.realtime->channels().size() == 1 && b.realtime->channels()[0]->joined(); });
  cloud.waitUntil([&] { return !puller->busy() && !puller->timerPending(); });
  const int pullsBefore = puller->runs();
  TradeScreenshotPreviewPanel panel(*b.container, "t1");
  panel.resize(480, 300);
  panel.show();

  // A attaches a screenshot: only its image row changes in the cloud.
  ImageService attach(a.db, nullptr, [dir = a.dir] { return dir / "images"; }, a.storage);
  Awaited<std::optional<db::TradeImage>, std::exception_ptr> added;
  attach.addImageToTrade(picture("shot.bmp", QColor(30, 60, 90)).string(), "t1", u, added.handler());
  added.wait();
  const auto row = std::get<0>(added.values);
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->uploadedAt);
  pushAll(a);
  ASSERT_EQ(cloud.sql("select uploaded_at is not null from public.trade_images where id = '" + row->id + "'").at(0),
            "t");

  const fs::path landed = AppPaths::imagesDir() / "t1" / row->fileName;
  const auto shows = [&] {
    if (!fs::exists(landed) || !panel.viewer() || panel.showsFetching()) return false;
    auto* shown = qobject_cast<annotation::ContainFitImage*>(panel.viewer()->child());
    return shown && !shown->broken();
  };
  EXPECT_TRUE(within(15'000, shows)) << "B never heard of the screenshot";
  EXPECT_GT(puller->runs(), pullsBefore) << "the image row's announcement starts B's pull";
  EXPECT_EQ(readBytes(landed), readBytes(row->localPath.value()));

  // A setup's image the same way, into the setup's folder.
  Awaited<std::exception_ptr> setupAdded;
  setupsA->addSetupImage(u, setupId, picture("setup.bmp", QColor(90, 30, 60)).string(), "good_entry",
                         setupAdded.handler());
  setupAdded.wait();
  ASSERT_FALSE(std::get<0>(setupAdded.values));
  const auto images = a.db->setupsDao().getAllImagesForUser(u);
  ASSERT_EQ(images.size(), 1u);
  pushAll(a);
  const fs::path setupLanded = AppPaths::imagesDir() / "setups" / setupId / images[0].fileName;
  const std::string setupBytes = readBytes(images[0].localPath.value());
  EXPECT_TRUE(within(15'000, [&] { return fs::exists(setupLanded) && readBytes(setupLanded) == setupBytes; }))
      << "B never heard of the setup's image";
}

}  // namespace
}  // namespace vp::test
