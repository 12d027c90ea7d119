// A trade's screenshot reaches the user's other device through the real server: the row
// names the file under the images folder, never a path of the machine that attached it, and
// the other device fetches the file after its ordinary pull, showing the loading indicator
// until the picture lands. Rows an older app left in the cloud with another machine's path
// are fetched too, into this machine's images folder only. A setup's images travel the same
// way, into the setup's folder under the images folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "data/database/app_database.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/setups/widgets/setup_full_image_viewer.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/screens/setups/widgets/setup_images_panel.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/image_cloud_support.h"
#include "services/cloud/image_machines.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/images/image_service.h"
#include "services/images/image_sync_service.h"
#include "services/platform/timer_clock.h"
#include "services/setup_service.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/sync_orchestration_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;

using Machine = ImageMachine;

// Plays two machines of one user against the real server and compares what lands on the second
// with what the first holds. The first is a plain machine driven by hand: it adds files or rows,
// and pushAll sends what it queued. The second comes from appMachine, whose container reacts to a
// pull by fetching files and publishing their ids through tradeImageFetchesProvider, for trade and
// setup images alike. Rows and objects must be in the cloud before that pull. Two tests attach
// through the services; the other two insert image rows by SQL to get paths of another shape.
class ImageFetchCloud : public ImageMachinesCloudTest {
 protected:
  ImageFetchCloud() : ImageMachinesCloudTest("vp_image_fetch_") {}

  // The machine as the app runs it: its pusher alive, cloud storage on, files in the
  // program's images folder.
  Machine& appMachine(const std::string& name, QString storageUrl = {}) {
    // A non-empty storageUrl redirects object-store calls alone: machine() signs in a second
    // client for it, while rows still travel through the client at cloud.baseUrl(). That lets a
    // test cut a file download without touching the row pull.
    Machine& m = machine(name, storageUrl);
    auto images = std::make_shared<ImageSyncService>(m.db, m.storage);
    // The container gets the very instances that pull() and the assertions use, so a pull started
    // by hand on m.service is seen by its providers, and downloads go through m.storage. The
    // ManualTimerClock is created in place and no test keeps a handle to it, so no test moves it
    // forward.
    m.container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(m.db),
        state::preferencesStoreProvider.overrideWithValue(m.prefs),
        state::supabaseClientProvider.overrideWithValue(m.client),
        state::cloudSyncEnabledProvider.overrideWithValue(true),
        state::syncServiceProvider.overrideWithValue(m.service),
        state::syncTimerClockProvider.overrideWithValue(
            std::shared_ptr<TimerClock>(std::make_shared<ManualTimerClock>())),
        state::cloudStorageProvider.overrideWithValue(m.storage),
        state::imageSyncServiceProvider.overrideWithValue(images),
    });
    // The callback has nothing to do; holding the subscription is what keeps the provider alive.
    // It sits in m.kept, which ~ImageMachine clears before it resets the container.
    m.kept.push_back(m.container->listen(state::pushOnEnqueueProvider, [](const auto&) {}));
    return m;
  }

  std::string key(const std::string& fileName) const { return "users/" + user.userId + "/trades/t1/" + fileName; }
  // Two misses stay apart: a row whose local_path is NULL reads as '<null>', a row that does not
  // exist reads as an empty string. A check for '<null>' therefore also proves that the row was
  // pulled.
  std::string localPathOn(Machine& m, const std::string& id) {
    return m.conn().queryText("SELECT coalesce(local_path, '<null>') FROM trade_images WHERE id = ?", id).value_or("");
  }

  std::string localPathOfSetupImage(Machine& m, const std::string& id) {
    return m.conn().queryText("SELECT coalesce(local_path, '<null>') FROM setup_images WHERE id = ?", id).value_or("");
  }
  // A's setup service as the app builds it: rows queued, files to the cloud.
  std::unique_ptr<SetupService> setupsOf(Machine& m) {
    // The lambda keeps its own copy of the folder path. A's files go under its own folder, apart
    // from AppPaths::imagesDir(), where the tests look for the other machine's files.
    return std::make_unique<SetupService>(m.db, setupOutboxOver(m.service), setupCloudFilesOver(m.storage),
                                          [dir = m.dir] { return dir / "images"; });
  }
};

TEST_F(ImageFetchCloud, AScreenshotAttachedOnOneMachineShowsOnTheOtherAfterItsOrdinaryPull) {
  Machine& a = machine("a");
  journal(a);
  ImageService attach(a.db, nullptr, [dir = a.dir] { return dir / "images"; }, a.storage);
  Awaited<std::optional<db::TradeImage>, std::exception_ptr> added;
  attach.addImageToTrade(picture("shot.bmp", QColor(30, 60, 90)).string(), "t1", user.userId, added.handler());
  added.wait();
  const auto row = std::get<0>(added.values);
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->uploadedAt);
  pushAll(a);
  EXPECT_EQ(cloud.sql("select local_path from public.trade_images where id = '" + row->id + "'").at(0),
            "t1/" + row->fileName)
      << "the cloud row names the file under the images folder, not A's path";

  // B never had the file; its screen follows the row, then the file. Its first download is
  // cut short: the file comes with a later pull, and not before.
  CuttingRelay relay(portOf(cloud.baseUrl()));
  Machine& b = appMachine("b", relay.baseUrl());
  const fs::path landed = AppPaths::imagesDir() / "t1" / row->fileName;
  ASSERT_FALSE(fs::exists(landed));
  TradeScreenshotPreviewPanel panel(*b.container, "t1");
  panel.resize(480, 300);
  panel.show();
  bool sawFetching = false;
  // The fetching state is short-lived and may be over before pull() returns, so it is sampled at
  // each notification. The || keeps an earlier hit when a later notification finds the indicator
  // gone. The subscription is declared after the panel and the flag it uses, so it is destroyed
  // before them.
  auto heard = b.container->listen(state::tradeImageFetchesProvider, [&](const state::TradeImageFetches& f) {
    if (f.fetching.count(row->id)) sawFetching = sawFetching || panel.showsFetching();
  });
  const std::string get = "GET /storage/v1/object/";
  relay.cutNextReplyTo(QByteArray::fromStdString(get));
  // The pull itself succeeds although the download is cut: its result speaks for the rows, and the
  // file's failure shows up separately in the failed set.
  ASSERT_TRUE(pull(b));
  cloud.waitUntil([&] { return b.container->read(state::tradeImageFetchesProvider).failed.count(row->id) > 0; });
  EXPECT_TRUE(relay.cutDone());
  EXPECT_TRUE(sawFetching) << "the loading indicator stands in for the picture meanwhile";
  EXPECT_FALSE(panel.showsFetching()) << "the failed fetch shows the broken picture";
  QElapsedTimer idle;
  idle.start();
  // The event loop keeps turning for 1.5 seconds, so a retry that came by itself would have time
  // to reach the relay and raise the count to 2. A plain sleep would hold back the very handlers
  // that could send it.
  cloud.waitUntil([&] { return idle.elapsed() > 1500; });
  EXPECT_EQ(relay.countRequests(get), 1) << "a failed download waits for a later pull";
  EXPECT_FALSE(fs::exists(landed));

  ASSERT_TRUE(pull(b));
  // The file can be on disk before the panel has swapped its indicator for the picture, so all
  // three conditions are awaited; viewer() must also be non-null for the dereference below.
  cloud.waitUntil([&] { return fs::exists(landed) && panel.viewer() && !panel.showsFetching(); });
  EXPECT_EQ(relay.countRequests(get), 2);
  EXPECT_EQ(readBytes(landed), readBytes(row->localPath.value()));
  EXPECT_EQ(localPathOn(b, row->id), "t1/" + row->fileName) << "B never keeps A's path";
  auto* shown = qobject_cast<annotation::ContainFitImage*>(panel.viewer()->child());
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->broken()) << "the picture shows once it lands, without a restart";
  EXPECT_EQ(shown->imageSize(), QSize(640, 360));
}

// Rows an older app wrote name the file by its machine's absolute path: one under that
// machine's images folder, one elsewhere (Windows), one hostile. The first two are fetched
// into this machine's images folder by the object they name; the hostile one writes nothing.
TEST_F(ImageFetchCloud, AnOlderAppsRowWithAnotherMachinesPathIsFetchedIntoThisImagesFolder) {
  Machine& a = machine("a");
  journal(a);
  struct Old {
    std::string id, localPath, fileName;
  };
  // On POSIX the backslashes in old2's path are ordinary characters, so the whole string counts as
  // one file name and its folder cannot be split off. The evil path climbs from /home/ann/images
  // three levels to /escape.png. Its file name is a second way out: joined to images/t1 it climbs
  // two levels and would end up beside the images folder.
  const std::vector<Old> rows = {
      {"old1", "/home/ann/.local/share/Vorn Plix/images/t1/old1.png", "old1.png"},
      {"old2", "C:\\Users\\ann\\Pictures\\Vorn Plix\\old2.png", "old2.png"},
      {"evil", "/home/ann/images/../../../escape.png", "../../escape.png"},
  };
  std::map<std::string, fs::path> sources;
  // Shades 40, 100 and 160 give three different pictures, so a file stored under the wrong name
  // fails the byte comparison later.
  int shade = 40;
  for (const auto& r : rows) {
    sources[r.id] = picture(r.id + ".png", QColor(shade, 100, 160));
    shade += 60;
    // No object is uploaded for the hostile row, yet the row inserted below still claims one
    // through uploaded_at.
    if (r.id != "evil") {
      ASSERT_EQ(counted([&](auto done) {
                  a.storage->uploadFile(sources[r.id], key(r.fileName),
                                        [done](bool ok) { done(ok ? 1 : 0, nullptr); });
                }),
                1);
    }
    // Plain SQL bypasses A's push, so local_path reaches the table exactly in the old form.
    // uploaded_at is filled in to mark the file as present in the store; trade t1 is already there
    // from journal(a).
    cloud.sql("insert into public.trade_images (id, trade_id, user_id, storage_path, local_path, file_name, "
              "created_at, uploaded_at) values ('" +
              r.id + "', 't1', '" + user.userId + "', '" + key(r.fileName) + "', '" + r.localPath + "', '" +
              r.fileName + "', now(), now())");
  }

  Machine& b = appMachine("b");
  const fs::path images = AppPaths::imagesDir();
  ASSERT_TRUE(pull(b));
  cloud.waitUntil([&] { return fs::exists(images / "t1" / "old1.png") && fs::exists(images / "t1" / "old2.png"); });
  for (const char* id : {"old1", "old2"}) {
    const std::string file = std::string(id) + ".png";
    EXPECT_EQ(readBytes(images / "t1" / file), readBytes(sources[id])) << id;
    EXPECT_EQ(localPathOn(b, id), "t1/" + file) << id;
  }
  EXPECT_EQ(localPathOn(b, "evil"), "<null>");
  // The walk covers the test's whole root, both machines included, rather than the images folder
  // alone, since a name with ".." could land outside that folder. The evil source picture is
  // stored as evil.png, so it cannot trip the check.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_NE(entry.path().filename(), "escape.png") << entry.path();
}

TEST_F(ImageFetchCloud, ASetupImageAttachedOnOneMachineShowsOnTheOtherAfterItsOrdinaryPull) {
  Machine& a = machine("a");
  auto setupsA = setupsOf(a);
  const std::string setupId = setupsA->createSetup(user.userId, "ORB", "Opening range");
  Awaited<std::exception_ptr> added;
  setupsA->addSetupImage(user.userId, setupId, picture("setup.bmp", QColor(90, 30, 60)).string(), "good_entry",
                         added.handler());
  added.wait();
  ASSERT_FALSE(std::get<0>(added.values));
  const auto rows = a.db->setupsDao().getAllImagesForUser(user.userId);
  ASSERT_EQ(rows.size(), 1u);
  const db::SetupImage row = rows[0];
  ASSERT_TRUE(row.uploadedAt);
  pushAll(a);
  const std::string relative = "setups/" + setupId + "/" + row.fileName;
  EXPECT_EQ(cloud.sql("select local_path from public.setup_images where id = '" + row.id + "'").at(0), relative)
      << "the cloud row names the file under the images folder, not A's path";
  EXPECT_EQ(cloud.sql("select uploaded_at is not null from public.setup_images where id = '" + row.id + "'").at(0),
            "t");

  // B never had the file. Its images block and full viewer, opened as soon as the file is on
  // its way, show the loading indicator, then the picture once it lands.
  Machine& b = appMachine("b");
  const fs::path landed = AppPaths::imagesDir() / "setups" / setupId / row.fileName;
  ASSERT_FALSE(fs::exists(landed));
  // in.images stays empty until the row has been pulled, so the section opens with no images; the
  // listener below fills it in.
  setups::_CategorySection::Inputs in;
  in.setupId = setupId;
  in.category = "good_entry";
  in.title = QStringLiteral("Good Entry Examples");
  setups::_CategorySection section(*b.container, in, {});
  section.setExpanded(true);
  section.resize(600, 400);
  section.show();
  std::unique_ptr<setups::_FullImageViewer> viewer;
  bool tileFetching = false, viewerFetching = false;
  // Does its work once, at the first state that has this image in flight: before that the id is
  // missing, afterwards viewer is set. The widgets are filled inside the callback because the
  // indicator can be observed only while the fetch is still running. The rows are read from B's
  // database, which must already hold the pulled row by then, and the size check guards
  // tiles()[0].
  auto heard = b.container->listen(state::tradeImageFetchesProvider, [&](const state::TradeImageFetches& f) {
    if (!f.fetching.count(row.id) || viewer) return;
    in.images = b.db->setupsDao().getAllImagesForUser(user.userId);
    section.setInputs(in);
    tileFetching = section.tiles().size() == 1 && section.tiles()[0]->showsFetching();
    viewer = std::make_unique<setups::_FullImageViewer>(*b.container, in.images, 0, setups::SetupImagesActions{},
                                                        [] {});
    viewer->resize(900, 600);
    viewer->show();
    viewerFetching = viewer->showsFetching();
  });
  ASSERT_TRUE(pull(b));
  // viewer is tested first because the listener may not have built it yet, and the later terms
  // dereference it.
  cloud.waitUntil([&] { return viewer && fs::exists(landed) && !viewer->showsFetching() && viewer->pictureReady(); });
  ASSERT_TRUE(viewer) << "the image's file was never on its way to B";
  EXPECT_TRUE(tileFetching) << "the tile shows the loading indicator while the file is on its way";
  EXPECT_TRUE(viewerFetching) << "so does the full viewer";
  EXPECT_EQ(readBytes(landed), readBytes(row.localPath.value()));
  EXPECT_EQ(localPathOfSetupImage(b, row.id), relative) << "B never keeps A's path";
  EXPECT_FALSE(viewer->pictureBroken()) << "the picture shows once it lands, without a restart";
  cloud.waitUntil([&] { return section.tiles().size() == 1 && section.tiles()[0]->pictureReady(); });
  ASSERT_EQ(section.tiles().size(), 1u);
  EXPECT_FALSE(section.tiles()[0]->showsFetching());
  EXPECT_FALSE(section.tiles()[0]->broken()) << "the tile shows the picture once it lands";
}

// Setup image rows an older app wrote carry its machine's absolute path: under its images
// folder, elsewhere (Windows), or hostile. The first two land in this machine's folder of the
// setup; the hostile one writes nothing.
TEST_F(ImageFetchCloud, AnOlderAppsSetupImageRowIsFetchedIntoTheSetupsFolderHere) {
  Machine& a = machine("a");
  auto setupsA = setupsOf(a);
  const std::string setupId = setupsA->createSetup(user.userId, "VWAP", "VWAP reclaim");
  // The setup has to be in the cloud before image rows and object keys refer to its id.
  pushAll(a);
  struct Old {
    std::string id, localPath, fileName;
  };
  // The climb differs from the trade case: sevil's path goes up four levels from
  // /home/ann/images/setups to /escape.png, while its file name, joined to the setup's folder,
  // goes up two and would land directly in the images folder.
  const std::vector<Old> rows = {
      {"sold1", "/home/ann/.local/share/Vorn Plix/images/setups/" + setupId + "/sold1.png", "sold1.png"},
      {"sold2", "C:\\Users\\ann\\Pictures\\sold2.png", "sold2.png"},
      {"sevil", "/home/ann/images/setups/../../../../escape.png", "../../escape.png"},
  };
  std::map<std::string, fs::path> sources;
  int shade = 40;
  for (const auto& r : rows) {
    sources[r.id] = picture(r.id + ".png", QColor(shade, 160, 100));
    shade += 60;
    const std::string objectKey = "users/" + user.userId + "/setups/" + setupId + "/" + r.fileName;
    if (r.id != "sevil") {
      ASSERT_EQ(counted([&](auto done) {
                  a.storage->uploadFile(sources[r.id], objectKey, [done](bool ok) { done(ok ? 1 : 0, nullptr); });
                }),
                1);
    }
    cloud.sql("insert into public.setup_images (id, setup_id, user_id, storage_path, local_path, file_name, "
              "created_at, uploaded_at) values ('" +
              r.id + "', '" + setupId + "', '" + user.userId + "', '" + objectKey + "', '" + r.localPath + "', '" +
              r.fileName + "', now(), now())");
  }

  Machine& b = appMachine("b");
  const fs::path folder = AppPaths::imagesDir() / "setups" / setupId;
  ASSERT_TRUE(pull(b));
  cloud.waitUntil([&] { return fs::exists(folder / "sold1.png") && fs::exists(folder / "sold2.png"); });
  for (const char* id : {"sold1", "sold2"}) {
    const std::string file = std::string(id) + ".png";
    EXPECT_EQ(readBytes(folder / file), readBytes(sources[id])) << id;
    EXPECT_EQ(localPathOfSetupImage(b, id), "setups/" + setupId + "/" + file) << id;
  }
  // '<null>' and not an empty string: the hostile row did arrive, but without a path.
  EXPECT_EQ(localPathOfSetupImage(b, "sevil"), "<null>");
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_NE(entry.path().filename(), "escape.png") << entry.path();
}

}  // namespace
}  // namespace vp::test
