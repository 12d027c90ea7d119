#pragma once
// The app's own updater over an appcast feed, on Qt Network. A check fetches the feed and
// reports whether it holds a version newer than the running one; an interactive check also
// shows the offer, downloads the installer to a temporary file and checks its length and
// Ed25519 signature. A download that fails a check is deleted and reported as an error.
// On Windows a verified installer is started and the app is told to quit; elsewhere the
// verified file is kept and shown, never run.
//
//   AppcastUpdater updater(options);
//   updater.setFeedUrl("https://example.com/appcast-linux.xml");
//   updater.addListener(&service);  updater.checkForUpdates(true);
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/update/auto_updater.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace vp::update {

struct AppcastUpdaterOptions {
  std::string currentVersion;
  std::string platform;         // "linux", "windows"
  std::string publicKeyBase64;  // empty: no download counts as verified
  std::string downloadFolder;   // where verified downloads are kept
  std::shared_ptr<UpdaterWindows> windows;  // none: interactive checks show nothing
  // Starts a verified installer; false when it could not. None: installers are never run.
  std::function<bool(const std::string& filePath)> runInstaller;
};

class AppcastUpdater : public QObject, public AutoUpdater {
  Q_OBJECT
 public:
  explicit AppcastUpdater(AppcastUpdaterOptions options, QObject* parent = nullptr);
  ~AppcastUpdater() override;

  void setFeedUrl(const std::string& address) override;
  void setScheduledCheckInterval(int seconds) override;
  void checkForUpdates(bool inBackground) override;
  void addListener(UpdaterListener* listener) override;
  void removeListener(UpdaterListener* listener) override;

  const std::string& feedUrl() const { return _feedUrl; }
  int scheduledIntervalSeconds() const { return _intervalSeconds; }
  // A check, an open offer or a download is under way: further checks are ignored.
  bool busy() const;
  // The verified file of the last download; empty when none.
  const std::string& downloadedFile() const { return _downloadedFile; }

 private:
  void _report(UpdaterReport report);
  void _fail(const std::string& message, bool interactive);
  void _onFeed(bool interactive);
  void _download(const AppcastItem& item);
  void _onDownloadFinished();
  void _abortDownload(const std::string& message);

  AppcastUpdaterOptions _options;
  QNetworkAccessManager* _network;
  QTimer* _scheduled;
  std::string _feedUrl;
  int _intervalSeconds = 0;
  std::vector<UpdaterListener*> _listeners;
  QPointer<QNetworkReply> _checkReply;
  QPointer<QNetworkReply> _downloadReply;
  std::unique_ptr<QFile> _part;
  std::optional<AppcastItem> _downloading;
  bool _downloadOverflow = false;
  bool _offerOpen = false;
  std::string _downloadedFile;
};

}  // namespace vp::update
