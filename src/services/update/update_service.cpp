/*
 * Connects the updater to the app: it points it at the platform's feed, starts checks, logs the
 * reports and asks the app to quit when an installer has started. init must run first, since
 * checkForUpdates does nothing before it or after dispose. Reports come back through
 * onUpdaterReport, where a release found in the background leads to an interactive check that
 * shows the offer.
 */
#include "services/update/update_service.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace vp::update {

std::string currentUpdatePlatform() {
#ifdef Q_OS_WIN
  // Chosen at compile time; every target other than Windows counts as "linux".
  return "windows";
#else
  return "linux";
#endif
}

UpdateService::UpdateService(std::shared_ptr<AutoUpdater> updater, std::string feedAddress, std::string platform,
                             std::shared_ptr<MethodChannel> channel, std::function<void(int)> quit, QObject* parent)
    : QObject(parent),
      _updater(std::move(updater)),
      _feedAddress(std::move(feedAddress)),
      _platform(std::move(platform)),
      _channel(std::move(channel)),
      _quit(std::move(quit)) {}

UpdateService::~UpdateService() { dispose(); }

void UpdateService::init() {
  if (!_updater || _initialised || _disposed) return;
  // A refused address throws here, before the listener is added, and leaves the service
  // uninitialised.
  _updater->setFeedUrl(platformFeedAddress(_feedAddress, _platform));
  _updater->setScheduledCheckInterval(kUpdateCheckIntervalSeconds);
  // Added before the first check below, so its reports are heard.
  _updater->addListener(this);
  _initialised = true;
  if (_channel) {
    // The channel is shared and may outlive the service. The handler then does nothing but still
    // replies, so the caller is not left waiting.
    QPointer<UpdateService> self(this);
    _channel->setMethodCallHandler([self](const std::string& method, MethodChannel::Reply reply) {
      if (method == "checkForUpdates" && self) self->checkForUpdates();
      reply();
    });
  }
  _updater->checkForUpdates(true);
}

void UpdateService::checkForUpdates() {
  if (!_initialised || _disposed) return;
  _updater->checkForUpdates(false);
}

void UpdateService::dispose() {
  if (_disposed) return;
  _disposed = true;
  // The updater holds a plain pointer to this object, so it must be dropped before destruction.
  if (_initialised && _updater) _updater->removeListener(this);
}

void UpdateService::onUpdaterReport(const UpdaterReport& report) {
  const auto version = [&] { return QString::fromStdString(report.item ? report.item->displayVersion : std::string()); };
  switch (report.event) {
    case UpdaterEvent::error:
      qDebug().noquote() << "[UpdateService] Error: " + QString::fromStdString(report.error);
      break;
    case UpdaterEvent::checkingForUpdate:
      qDebug().noquote() << QStringLiteral("[UpdateService] Checking for update…");
      break;
    case UpdaterEvent::updateAvailable:
      qDebug().noquote() << "[UpdateService] Update available: " + version();
      // The interactive check reports the same release again; without the flag each report would
      // start another check. It is cleared once a check finds nothing newer, so a later release
      // prompts again.
      if (!_promptRaised) {
        _promptRaised = true;
        // Started after this report, so the check that found it has ended.
        QTimer::singleShot(0, this, [this] { checkForUpdates(); });
      }
      break;
    case UpdaterEvent::updateNotAvailable:
      qDebug().noquote() << "[UpdateService] Already up to date.";
      _promptRaised = false;
      break;
    case UpdaterEvent::updateDownloaded:
      qDebug().noquote() << "[UpdateService] Downloaded: " + version();
      break;
    case UpdaterEvent::beforeQuitForUpdate: {
      qDebug().noquote() << "[UpdateService] Quitting to install " + version() + QStringLiteral("…");
      // After the report is handled; through the app's exit request, so an import or a
      // merge in flight finishes its transaction and the database closes.
      auto quit = _quit;
      // Tied to this object, so the quit is dropped if the service is destroyed first.
      QTimer::singleShot(0, this, [quit] {
        if (quit) quit(0);
      });
      break;
    }
  }
}

}  // namespace vp::update
