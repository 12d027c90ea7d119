#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/auth_links.h"
#include "app/exit_signals.h"
#include "app/link_channel.h"
#include "app/startup.h"
#include "app/startup_clock.h"
#include "app/vorn_plix_app.h"
#include "presentation/gallery/kit_gallery.h"
#include "services/app_paths.h"
#include "services/platform/desktop_web_auth_helper.h"

namespace {

// Offscreen (tests, CI) nobody can click a box: the text goes to stderr only.
bool canShowBoxes() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

int main(int argc, char** argv) {
  vp::app::markProcessStart();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Plix"));
  vp::installAppLook();
  // Started for a link (the browser's redirect to our scheme, or a mail's link): a running
  // program takes it; else this one opens it once it runs.
  const auto link = vp::app::linkArgument(QCoreApplication::arguments());
  // Hidden start option: the widget kit on one page, for looking at the look.
  // The container outlives the window that uses it.
  std::unique_ptr<vp::state::ProviderContainer> container;
  std::unique_ptr<vp::app::InstanceLock> lock;  // held until the process ends
  std::unique_ptr<QWidget> window;
  vp::VornPlixApp* appWindow = nullptr;
  // A termination signal closes the window (its exit handler closes the journal) and so
  // ends the run; the lock goes with the ending process's objects.
  vp::app::installExitSignals(&app, [&window, &appWindow](int) {
    if (appWindow) {
      appWindow->closeWithoutAsking();
    } else if (window) {
      window->close();
    } else {
      QCoreApplication::quit();
    }
  });
  if (QCoreApplication::arguments().contains(QStringLiteral("--kit-gallery"))) {
    window = std::make_unique<vp::KitGallery>();
    window->resize(1280, 760);
  } else {
    try {
      auto started = vp::app::prepareStartup(vp::state::backendConfigForRun(vp::state::backendConfigFromBuild()));
      lock = std::move(started.lock);
      if (started.alreadyRunning && link) {
        const auto channel = vp::app::linkChannelName(vp::AppPaths::dataDir());
        if ((channel && vp::app::handLinkToRunningInstance(*channel, *link)) ||
            vp::forwardWebAuthCallback(vp::webAuthServerName(), *link)) {
          fprintf(stderr, "%s\n", vp::app::kLinkHandedOverMessage);
          return 0;
        }
        fprintf(stderr, "%s\n", vp::app::kLinkNotHandedOverMessage);
        if (canShowBoxes())
          QMessageBox::warning(nullptr, QStringLiteral("Vorn Plix"), QString::fromUtf8(vp::app::kLinkNotHandedOverMessage));
        return 1;
      }
      if (started.alreadyRunning) {
        // The other instance owns the journal; this one leaves without touching it.
        const QString text = QString::fromUtf8(vp::app::kAlreadyRunningMessage);
        fprintf(stderr, "%s\n", vp::app::kAlreadyRunningMessage);
        if (canShowBoxes()) QMessageBox::information(nullptr, QStringLiteral("Vorn Plix"), text);
        return 0;
      }
      if (!lock->notice().empty()) {
        fprintf(stderr, "%s\n", lock->notice().c_str());
        if (canShowBoxes())
          QMessageBox::information(nullptr, QStringLiteral("Vorn Plix"), QString::fromStdString(lock->notice()));
      }
      container = std::move(started.container);
    } catch (const std::exception& e) {
      // Nothing else can run without these; say so rather than vanish (stderr is the log).
      fprintf(stderr, "Vorn Plix could not start.\n%s\n", e.what());
      if (canShowBoxes()) {
        QMessageBox::critical(nullptr, QStringLiteral("Vorn Plix"),
                              QStringLiteral("Vorn Plix could not start.\n\n%1").arg(QString::fromUtf8(e.what())));
      }
      return 1;
    }
    QTimer::singleShot(0, &app, [] { vp::app::deleteBrokerDebugFolder(); });
    // The container lives for the whole process; the window only uses it.
    auto root = std::make_unique<vp::VornPlixApp>(*container);
    appWindow = root.get();
    window = std::move(root);
    std::string why;
    if (const auto name = vp::app::linkChannelName(vp::AppPaths::dataDir(), &why)) {
      auto* channel = new vp::app::LinkChannel(*name, &app);
      vp::state::ProviderContainer* held = container.get();
      QObject::connect(channel, &vp::app::LinkChannel::linkReceived, &app,
                       [held](const QString& received) { vp::app::openAuthLink(*held, received); });
      channel->listen();
    } else {
      fprintf(stderr, "Links from a second start cannot be received: %s\n", why.c_str());
    }
    if (link) {
      vp::state::ProviderContainer* held = container.get();
      QTimer::singleShot(0, &app, [held, given = *link] { vp::app::openAuthLink(*held, given); });
    }
  }
  window->show();
  // A trial run can ask the app to quit by itself a while after the journal has opened
  // (or its error page shows).
  bool ok = false;
  int quitAfterMs = qEnvironmentVariableIntValue("VORN_PLIX_QUIT_AFTER_MS", &ok);
  if (ok && quitAfterMs > 0) {
    auto quitLater = [&app, quitAfterMs] { QTimer::singleShot(quitAfterMs, &app, &QApplication::quit); };
    if (appWindow) {
      QObject::connect(appWindow, &vp::VornPlixApp::databaseOpenResolved, &app, quitLater);
    } else {
      quitLater();
    }
  }
  int code = app.exec();
  // A run that could only show the journal's open error did not succeed.
  if (code == 0 && appWindow && appWindow->showsOpenError()) code = 1;
  window.reset();
  return code;
}
