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
#include "services/cloud/image_machines.h"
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

using RunningMachine = ImageMachine;

// Runs the second device on real timers and an open socket, so a change made by the first one
// reaches it with no further pull called by hand. The first device is a plain machine that
// attaches files and sends its rows with pushAll. The second one's container keeps both the pusher
// and the realtime pull alive; the test reads the puller's run count and waits with a deadline for
// files to land. The socket has to be joined, and earlier pulls finished, before the first device
// attaches anything.
class ImageRealtimeCloud : public ImageMachinesCloudTest {
 protected:
  ImageRealtimeCloud() : ImageMachinesCloudTest("vp_image_realtime_") {}

  // As the app runs it: real timers, its socket, its pusher and its realtime pull alive.
  RunningMachine& runningMachine(const std::string& name) {
    RunningMachine& m = machine(name);
    // release() hands the client over to the shared_ptr, which the machine and its container then
    // share. ~ImageMachine resets the container first, so the providers are gone before the
    // machine gives up its own reference.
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
    // Both subscriptions are held in m.kept, since their empty callbacks do nothing and what
    // counts is that the providers stay alive. Without the second, nothing here would hold the
    // provider that turns an announcement into a pull.
    m.kept.push_back(m.container->listen(state::pushOnEnqueueProvider, [](const auto&) {}));
    m.kept.push_back(m.container->listen(state::realtimePullProvider, [](const auto&) {}));
    return m;
  }
  // Turns the event loop until `condition` or `ms` have passed; whether it came.
  bool within(int ms, const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    // The wait ends when either the condition holds or the time is up, so the condition is asked
    // once more to tell the two apart. It runs many times and must be harmless to repeat.
    cloud.waitUntil([&] { return condition() || clock.elapsed() > ms; });
    return condition();
  }
};

TEST_F(ImageRealtimeCloud, AScreenshotAttachedOnOneDeviceShowsOnTheOtherWithoutAnyOtherChange) {
  RunningMachine& a = machine("a");
  const std::string u = user.userId;
  journal(a);
  auto setupsA = std::make_unique<SetupService>(a.db, setupOutboxOver(a.service), setupCloudFilesOver(a.storage),
                                                [dir = a.dir] { return dir / "images"; });
  const std::string setupId = setupsA->createSetup(u, "ORB", "Opening range");
  // The setup goes up before B's first pull, so that later on its image row is the news and not
  // the setup itself.
  pushAll(a);

  // B has the journal, runs with its socket joined, and shows the trade's screenshots.
  RunningMachine& b = runningMachine("b");
  ASSERT_TRUE(pull(b));
  auto puller = b.container->read(state::realtimePullProvider);
  ASSERT_TRUE(puller);
  // An announcement sent before the channel is joined could pass B by, so the attachment waits for
  // it. The size check comes first because channels() may still be empty.
  cloud.waitUntil([&] { return b.realtime->channels().size() == 1 && b.realtime->channels()[0]->joined(); });
  // A pull already running or waiting on its timer could add to runs() later and make the
  // comparison with pullsBefore pass without any announcement.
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
  // The order of the checks matters: viewer() must be non-null before its child is asked for. A
  // cast that gives null means something other than the picture is shown, which counts as not
  // there yet.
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
  // Comparing bytes along with existence keeps the wait going while the file is missing or
  // incomplete. The expected bytes are read once, outside the loop.
  EXPECT_TRUE(within(15'000, [&] { return fs::exists(setupLanded) && readBytes(setupLanded) == setupBytes; }))
      << "B never heard of the setup's image";
}

}  // namespace
}  // namespace vp::test
