/*
 * Checks a feed for a newer release and, when the check is interactive, offers, downloads and
 * verifies it. checkForUpdates starts the request, _onFeed picks the release and opens the offer,
 * a yes leads to _download, and _onDownloadFinished verifies the file and renames it into place.
 * Results reach listeners through _report, and windows appear only for interactive checks. The
 * steps are chained by Qt signals and callbacks, and busy() keeps a second run from starting while
 * a reply or an offer is pending.
 */
#include "services/update/appcast_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

#include "services/update/update_verifier.h"

namespace vp::update {
namespace {

constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;
constexpr int kFeedTimeoutMs = 30'000;
// A transfer timeout counts time without progress, so a slow download that keeps moving is not cut
// off.
constexpr int kDownloadStallMs = 60'000;

// The file name the download is kept under: the address's last segment with only plain
// characters, so that no feed can steer the file out of the download folder.
QString updaterSafeFileName(const QUrl& url) {
  // "My App (2).exe" becomes "MyApp2.exe". Leading dots are stripped as well, and a name with
  // nothing left falls back to a fixed one.
  QString name;
  for (const QChar c : url.fileName()) {
    if (c.isLetterOrNumber() && c.unicode() < 128) name += c;
    else if (c == u'.' || c == u'-' || c == u'_') name += c;
  }
  while (name.startsWith(u'.')) name.remove(0, 1);
  return name.isEmpty() ? QStringLiteral("vorn-plix-update") : name;
}

// Existing files are not overwritten: if "app-1.2.exe" is taken, "app-1.2-1.exe" is tried, then
// "app-1.2-2.exe". completeBaseName keeps all but the last suffix, so the dots of a version stay
// in place.
QString updaterUniquePath(const QDir& folder, const QString& name) {
  QString path = folder.filePath(name);
  const QFileInfo info(name);
  const QString base = info.completeBaseName(), suffix = info.suffix();
  for (int n = 1; QFileInfo::exists(path); ++n)
    path = folder.filePath(base + "-" + QString::number(n) + (suffix.isEmpty() ? QString() : "." + suffix));
  return path;
}

}  // namespace

// The network manager and the timer are children of this object, which deletes them.
AppcastUpdater::AppcastUpdater(AppcastUpdaterOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _network(new QNetworkAccessManager(this)), _scheduled(new QTimer(this)) {
  // Never from https down to http.
  _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  connect(_scheduled, &QTimer::timeout, this, [this] { checkForUpdates(true); });
}

AppcastUpdater::~AppcastUpdater() {
  if (_downloadReply) _downloadReply->abort();
  // Tested separately because aborting the reply can run _onDownloadFinished, which drops the part
  // itself.
  if (_part) _part->remove();
}

bool AppcastUpdater::busy() const { return !_checkReply.isNull() || _offerOpen || !_downloadReply.isNull(); }

void AppcastUpdater::setFeedUrl(const std::string& address) {
  // Throws before the assignment, so a refused address leaves the previous one in use.
  if (!isAllowedUpdateAddress(address)) throw std::invalid_argument("Refused update feed address: " + address);
  _feedUrl = address;
}

void AppcastUpdater::setScheduledCheckInterval(int seconds) {
  _intervalSeconds = std::max(0, seconds);
  if (_intervalSeconds == 0) {
    _scheduled->stop();
    return;
  }
  // The product is formed in 64 bits and capped, since the timer takes an int of milliseconds:
  // 3,000,000 seconds would be 3,000,000,000 ms and is cut to 2,147,483,647, about 24.8 days.
  _scheduled->start(static_cast<int>(std::min<qint64>(qint64(_intervalSeconds) * 1000, INT32_MAX)));
}

// Listeners are not owned, so one must be removed before it is destroyed. Null and repeated
// pointers are ignored.
void AppcastUpdater::addListener(UpdaterListener* listener) {
  if (listener && std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
    _listeners.push_back(listener);
}

void AppcastUpdater::removeListener(UpdaterListener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void AppcastUpdater::_report(UpdaterReport report) {
  // Looping over a copy lets a listener add or remove listeners while it handles the report. The
  // second lookup skips one removed meanwhile; one added meanwhile hears only later reports.
  const auto listeners = _listeners;
  for (UpdaterListener* l : listeners)
    if (std::find(_listeners.begin(), _listeners.end(), l) != _listeners.end()) l->onUpdaterReport(report);
}

void AppcastUpdater::_fail(const std::string& message, bool interactive) {
  _report({UpdaterEvent::error, std::nullopt, message});
  if (interactive && _options.windows) _options.windows->showError(message);
}

void AppcastUpdater::checkForUpdates(bool inBackground) {
  // Dropped without a report, so a caller cannot count on an event for each call.
  if (busy()) return;
  const bool interactive = !inBackground;
  if (_feedUrl.empty()) {
    _fail("No update feed is set.", interactive);
    return;
  }
  _report({UpdaterEvent::checkingForUpdate, std::nullopt, {}});
  if (interactive && _options.windows) _options.windows->showChecking();
  QNetworkRequest request{QUrl(QString::fromStdString(_feedUrl))};
  request.setTransferTimeout(kFeedTimeoutMs);
  QNetworkReply* reply = _network->get(request);
  _checkReply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [reply] {
    // Nothing is read before _onFeed, so bytesAvailable is the whole size so far. The abort ends
    // the request with an error, which _onFeed reports.
    if (reply->bytesAvailable() > kMaxFeedBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, interactive] { _onFeed(interactive); });
}

void AppcastUpdater::_onFeed(bool interactive) {
  QNetworkReply* reply = _checkReply;
  // Cleared before any report goes out, so busy() no longer counts this check.
  _checkReply = nullptr;
  if (!reply) return;
  // This runs inside the reply's own signal, so deletion has to wait for the event loop.
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    _fail("Could not read the update feed: " + reply->errorString().toStdString(), interactive);
    return;
  }
  const AppcastParse feed = parseAppcast(reply->readAll());
  if (feed.error) {
    _fail(*feed.error, interactive);
    return;
  }
  std::optional<AppcastItem> update = newestUpdate(feed.items, _options.currentVersion, _options.platform);
  if (!update) {
    _report({UpdaterEvent::updateNotAvailable, std::nullopt, {}});
    if (interactive && _options.windows) _options.windows->showUpToDate();
    return;
  }
  _report({UpdaterEvent::updateAvailable, update, {}});
  // A background check ends with the report; the offer needs an interactive one.
  if (!interactive || !_options.windows) return;
  // The feed may give a relative address: "app.exe" resolves to a file beside the feed. The check
  // has to see the resolved form, because the relative one has no host.
  const QUrl resolved = QUrl(QString::fromStdString(_feedUrl)).resolved(QUrl(QString::fromStdString(update->url)));
  if (!isAllowedUpdateAddress(resolved.toString().toStdString())) {
    _fail("Refused download address: " + update->url, true);
    return;
  }
  QPointer<AppcastUpdater> self(this);
  AppcastItem item = *update;
  // Set before the window is shown, because the answer may arrive during that call.
  _offerOpen = true;
  _options.windows->showOffer(item, [self, item](bool download) {
    // The window may outlive the updater or answer twice; only the first answer to a living
    // updater counts.
    if (!self || !self->_offerOpen) return;
    // Must come before _download, which returns at once while busy() is true.
    self->_offerOpen = false;
    if (download) self->_download(item);
  });
}

void AppcastUpdater::_download(const AppcastItem& item) {
  if (busy()) return;
  const QUrl url = QUrl(QString::fromStdString(_feedUrl)).resolved(QUrl(QString::fromStdString(item.url)));
  if (!isAllowedUpdateAddress(url.toString().toStdString())) {
    _fail("Refused download address: " + item.url, true);
    return;
  }
  QDir folder(QString::fromStdString(_options.downloadFolder));
  // mkpath creates missing parents too and succeeds when the folder already exists.
  if (_options.downloadFolder.empty() || !folder.mkpath(QStringLiteral("."))) {
    _fail("Could not make the download folder.", true);
    return;
  }
  // The part lies in the download folder itself, so the final step is a rename within one folder.
  // Until then the temporary file deletes itself when destroyed.
  auto part = std::make_unique<QTemporaryFile>(folder.filePath(QStringLiteral("vorn-plix-update-XXXXXX.part")));
  if (!part->open()) {
    _fail("Could not write the download: " + part->errorString().toStdString(), true);
    return;
  }
  _part = std::move(part);
  _downloading = item;
  _downloadOverflow = false;
  QNetworkRequest request(url);
  request.setTransferTimeout(kDownloadStallMs);
  QNetworkReply* reply = _network->get(request);
  _downloadReply = reply;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (!_part) return;
    const QByteArray chunk = reply->readAll();
    // More than the feed promised: no need to take the rest.
    if (_downloading->length && _part->size() + chunk.size() > *_downloading->length) {
      // Set before the abort, since the finished handler reads it and may run during that call.
      _downloadOverflow = true;
      reply->abort();
      return;
    }
    if (_part->write(chunk) != chunk.size()) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, &AppcastUpdater::_onDownloadFinished);
}

void AppcastUpdater::_abortDownload(const std::string& message) {
  if (_part) {
    _part->close();
    _part->remove();
    _part.reset();
  }
  // State is cleared before the failure is reported, so a listener or window finds no download in
  // progress.
  _downloading.reset();
  _fail(message, true);
}

void AppcastUpdater::_onDownloadFinished() {
  QNetworkReply* reply = _downloadReply;
  _downloadReply = nullptr;
  if (!reply || !_part || !_downloading) return;
  reply->deleteLater();
  // Tested before the reply's error, because the abort sets an error too and would hide the real
  // reason.
  if (_downloadOverflow) {
    _abortDownload("The download is larger than the update feed says.");
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    _abortDownload("The download failed: " + reply->errorString().toStdString());
    return;
  }
  // Buffered bytes must reach the disk before the file is verified through its path.
  if (!_part->flush()) {
    _abortDownload("Could not write the download: " + _part->errorString().toStdString());
    return;
  }
  const std::string partPath = _part->fileName().toStdString();
  _part->close();
  // Verification precedes the rename, so a file that fails it never appears under its final name.
  if (auto failure = verifyDownload(partPath, _downloading->length, _downloading->edSignature, _options.publicKeyBase64)) {
    _abortDownload(*failure);
    return;
  }
  const QUrl url = QUrl(QString::fromStdString(_downloading->url));
  const QString finalPath =
      updaterUniquePath(QDir(QString::fromStdString(_options.downloadFolder)), updaterSafeFileName(url));
  // The member is a QFile pointer, but _download only ever stores a QTemporaryFile. rename is not
  // virtual, so the cast selects the temporary file's own version.
  auto* temp = static_cast<QTemporaryFile*>(_part.get());
  if (!temp->rename(finalPath)) {
    _abortDownload("Could not keep the download: " + temp->errorString().toStdString());
    return;
  }
  // Without this, the reset on the next line would delete the file just kept.
  temp->setAutoRemove(false);
  _part.reset();
  const AppcastItem item = *_downloading;
  _downloading.reset();
  _downloadedFile = finalPath.toStdString();
  _report({UpdaterEvent::updateDownloaded, item, {}});
  if (_options.runInstaller) {
    // A failed start keeps the verified file and its path; only the error is reported, with no
    // request to quit.
    if (!_options.runInstaller(_downloadedFile)) {
      _fail("Could not start the installer.", true);
      return;
    }
    _report({UpdaterEvent::beforeQuitForUpdate, item, {}});
    return;
  }
  if (_options.windows) _options.windows->showDownloaded(item, _downloadedFile);
}

}  // namespace vp::update
