// The update service over a recording updater: its start, the one interactive check a
// found update leads to, the host's channel and the quit through the app's exit request.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

#include "../../support/qt_message_capture.h"
#include "services/update/update_service.h"

namespace vp::update {
namespace {

// Drives an UpdateService with a fake updater that writes down the calls it gets, so no feed is
// ever fetched. make() connects the service to that updater, a method channel and a quit callback
// that stores exit codes; init() then registers the service as a listener. From there report()
// plays the updater's side: it delivers an event and runs the Qt event loop once, so work the
// service has queued is done before a test counts calls.
void ensureUpdateServiceApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vp_services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

struct RecordingUpdater : AutoUpdater {
  std::vector<std::string> calls;
  std::vector<UpdaterListener*> listeners;
  bool refuseFeed = false;
  void setFeedUrl(const std::string& address) override {
    // Throws before anything is recorded, so a refused feed leaves no trace in `calls`.
    if (refuseFeed) throw std::invalid_argument("Refused update feed address: " + address);
    calls.push_back("feed " + address);
  }
  void setScheduledCheckInterval(int seconds) override { calls.push_back("interval " + std::to_string(seconds)); }
  void checkForUpdates(bool inBackground) override { calls.push_back(inBackground ? "background" : "interactive"); }
  void addListener(UpdaterListener* l) override {
    calls.push_back("listen");
    listeners.push_back(l);
  }
  void removeListener(UpdaterListener* l) override {
    calls.push_back("unlisten");
    std::erase(listeners, l);
  }
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  void report(UpdaterEvent event, const std::string& version = "2.0") {
    AppcastItem item;
    item.version = item.displayVersion = version;
    // Walks a copy of the list, because a listener may remove itself during the call and the erase
    // would invalidate the iterators. The error text "boom" travels with every event, whatever its
    // kind.
    for (auto* l : std::vector<UpdaterListener*>(listeners)) l->onUpdaterReport({event, item, "boom"});
    QCoreApplication::processEvents();
  }
};

class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ensureUpdateServiceApp(); }
  UpdateService& make(const std::string& feed = "https://dl.example.com/appcast.xml") {
    service = std::make_unique<UpdateService>(updater, feed, "linux", channel, [this](int code) { quits.push_back(code); });
    return *service;
  }
  std::shared_ptr<RecordingUpdater> updater = std::make_shared<RecordingUpdater>();
  std::shared_ptr<MethodChannel> channel = std::make_shared<MethodChannel>(kUpdatesChannelName);
  std::vector<int> quits;
  // Declared last so that it is destroyed first, while `quits`, which its callback writes to, is
  // still alive.
  std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateServiceTest, InitPointsAtThePlatformFeedThenChecksInTheBackground) {
  make().init();
  // The platform goes in before the extension: appcast.xml becomes appcast-linux.xml. The interval
  // is in seconds, and 14400 is four hours. Listening comes before the first check, so that no
  // report of that check can be missed.
  const std::vector<std::string> expected = {"feed https://dl.example.com/appcast-linux.xml", "interval 14400", "listen",
                                             "background"};
  EXPECT_EQ(updater->calls, expected);
  EXPECT_TRUE(service->initialised());
  EXPECT_TRUE(channel->hasHandler());
}

TEST_F(UpdateServiceTest, BeforeOrWithoutInitialisationChecksDoNothing) {
  make().checkForUpdates();
  EXPECT_TRUE(updater->calls.empty());

  updater->refuseFeed = true;
  // init() sets the feed before it installs the channel handler or adds the listener, so a refused
  // address leaves neither behind. The service stays uninitialised and later checks are ignored.
  EXPECT_THROW(service->init(), std::invalid_argument);
  EXPECT_FALSE(service->initialised());
  EXPECT_FALSE(channel->hasHandler());
  EXPECT_TRUE(updater->listeners.empty());
  service->checkForUpdates();
  int replies = 0;
  channel->invokeMethod("checkForUpdates", [&] { ++replies; });
  // A caller on the channel gets its reply even when no handler is installed.
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(updater->count("interactive"), 0);
}

// The interactive check reports the same update again, and without the promptRaised flag each
// report would start another check. Only updateNotAvailable lowers the flag, so 2.0 leads to one
// check and 2.1, after the reset, to the second.
TEST_F(UpdateServiceTest, OneFoundUpdateStartsExactlyOneInteractiveCheckUntilUpToDate) {
  make().init();
  test::QtMessageCapture log;
  updater->report(UpdaterEvent::updateAvailable);
  updater->report(UpdaterEvent::updateAvailable);  // the interactive check's own report
  updater->report(UpdaterEvent::updateAvailable);
  EXPECT_EQ(updater->count("interactive"), 1);
  EXPECT_TRUE(service->promptRaised());
  EXPECT_TRUE(log.contains("[UpdateService] Update available: 2.0"));

  updater->report(UpdaterEvent::updateNotAvailable);
  EXPECT_FALSE(service->promptRaised());
  EXPECT_TRUE(log.contains("[UpdateService] Already up to date."));
  updater->report(UpdaterEvent::updateAvailable, "2.1");
  updater->report(UpdaterEvent::updateAvailable, "2.1");
  EXPECT_EQ(updater->count("interactive"), 2);
}

TEST_F(UpdateServiceTest, ReportsAreLoggedAndOnlyTheQuitEndsTheApp) {
  make().init();
  test::QtMessageCapture log;
  updater->report(UpdaterEvent::error);
  updater->report(UpdaterEvent::checkingForUpdate);
  updater->report(UpdaterEvent::updateDownloaded, "3.0");
  EXPECT_TRUE(log.contains("[UpdateService] Error: boom"));
  EXPECT_TRUE(log.contains("[UpdateService] Checking for update…"));
  EXPECT_TRUE(log.contains("[UpdateService] Downloaded: 3.0"));
  EXPECT_TRUE(quits.empty());

  AppcastItem item;
  item.displayVersion = "3.0";
  // Calls the service directly, because report() would run the event loop and hide that the quit
  // is put off until the report has returned.
  service->onUpdaterReport({UpdaterEvent::beforeQuitForUpdate, item, {}});
  EXPECT_TRUE(quits.empty());  // after the report, not inside it
  EXPECT_TRUE(log.contains("[UpdateService] Quitting to install 3.0…"));
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, std::vector<int>{0});
}

TEST_F(UpdateServiceTest, TheChannelStartsAnInteractiveCheckOnlyForItsMethod) {
  make().init();
  struct Case {
    const char* method;
    int interactive;
  };
  // Method names are matched exactly, including case. An unknown method is still answered once,
  // but starts no check.
  const Case cases[] = {{"checkForUpdates", 1}, {"checkforupdates", 0}, {"install", 0}, {"", 0}};
  for (const auto& c : cases) {
    // Drops the calls made by init() and by the row before, so each row counts from zero.
    updater->calls.clear();
    int replies = 0;
    channel->invokeMethod(c.method, [&] { ++replies; });
    EXPECT_EQ(replies, 1) << c.method;
    EXPECT_EQ(updater->count("interactive"), c.interactive) << c.method;
  }
}

TEST_F(UpdateServiceTest, DisposeStopsListening) {
  make().init();
  // After dispose() the service is off the listener list and its own checkForUpdates() no longer
  // reaches the updater.
  service->dispose();
  EXPECT_TRUE(updater->listeners.empty());
  service->checkForUpdates();
  EXPECT_EQ(updater->count("interactive"), 0);
}

}  // namespace
}  // namespace vp::update
