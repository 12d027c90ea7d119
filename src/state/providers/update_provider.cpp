/*
 * Sets up the app's updater from the build settings and runs the update service over it. Reading
 * updateServiceProvider builds the whole chain: the updater with its options, the channel and the
 * function that ends the app. The service itself starts one event loop turn later, and only when
 * the build has a feed address.
 */
#include "state/providers/update_provider.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <exception>

#include "services/update/appcast_updater.h"
#include "state/providers/auth_provider.h"

#ifndef VP_UPDATE_FEED_URL
#define VP_UPDATE_FEED_URL ""
#endif
#ifndef VP_UPDATE_PUBLIC_KEY
#define VP_UPDATE_PUBLIC_KEY ""
#endif

namespace vp::state {

const Provider<std::shared_ptr<update::UpdaterWindows>> updaterWindowsProvider(
    "updaterWindowsProvider", [](Ref&) { return std::shared_ptr<update::UpdaterWindows>(); });

const Provider<std::shared_ptr<update::MethodChannel>> updatesChannelProvider(
    "updatesChannelProvider", [](Ref&) { return std::make_shared<update::MethodChannel>(update::kUpdatesChannelName); });

const Provider<std::shared_ptr<update::AutoUpdater>> autoUpdaterProvider("autoUpdaterProvider", [](Ref& ref) {
  update::AppcastUpdaterOptions options;
  const auto& version = ref.read(currentVersionProvider);
  // Stands in as "0" when the version provider holds no value at the moment the options are made.
  options.currentVersion = version.value ? version.value->version : std::string("0");
  options.platform = update::currentUpdatePlatform();
  options.publicKeyBase64 = VP_UPDATE_PUBLIC_KEY;
  options.downloadFolder =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).filePath(QStringLiteral("Vorn Plix updates")).toStdString();
  options.windows = ref.read(updaterWindowsProvider);
#ifdef Q_OS_WIN
  // Only a download whose length and signature passed reaches this.
  options.runInstaller = [](const std::string& path) { return QProcess::startDetached(QString::fromStdString(path), {}); };
#endif
  return std::shared_ptr<update::AutoUpdater>(std::make_shared<update::AppcastUpdater>(std::move(options)));
});

const Provider<std::function<void(int)>> appQuitProvider("appQuitProvider", [](Ref&) {
  return std::function<void(int)>([](int code) {
    // Needs both a widget application and at least one top-level widget; otherwise closing windows
    // would end nothing, so the event loop is told to exit directly. The exit code is used only on
    // that direct path.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !QApplication::topLevelWidgets().isEmpty()) {
      // The main window's close runs the exit request; the last window closing ends the
      // event loop with 0.
      QApplication::closeAllWindows();
      return;
    }
    QCoreApplication::exit(code);
  });
});

const Provider<std::shared_ptr<update::UpdateService>> updateServiceProvider("updateServiceProvider", [](Ref& ref) {
  auto service = std::make_shared<update::UpdateService>(ref.read(autoUpdaterProvider), VP_UPDATE_FEED_URL,
                                                         update::currentUpdatePlatform(), ref.read(updatesChannelProvider),
                                                         ref.read(appQuitProvider));
  // The callback holds the service too, so it exists at least until the provider is disposed.
  ref.onDispose([service] { service->dispose(); });
  QPointer<update::UpdateService> weak(service.get());
  // Waits for the event loop, so init() runs after this provider has returned its service. With
  // the service as context, Qt drops the call if the service is destroyed first.
  QTimer::singleShot(0, service.get(), [weak] {
    if (!weak) return;
    if (std::string(VP_UPDATE_FEED_URL).empty()) {
      qDebug().noquote() << "[UpdateService] No update feed in this build: updates are off.";
      return;
    }
    // Exceptions must not pass through Qt's event loop, so a failed start ends as a warning.
    try {
      weak->init();
    } catch (const std::exception& e) {
      qWarning().noquote() << "[UpdateService] Not started: " + QString::fromUtf8(e.what());
    }
  });
  return service;
});

}  // namespace vp::state
