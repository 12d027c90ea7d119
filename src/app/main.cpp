#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

#include "app/startup.h"
#include "app/startup_clock.h"
#include "app/vorn_plix_app.h"
#include "domain/utils/log.h"
#include "presentation/gallery/kit_gallery.h"

int main(int argc, char** argv) {
  vp::app::markProcessStart();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Plix"));
  vp::installAppLook();
  // Hidden start option: the widget kit on one page, for looking at the look.
  // The container outlives the window that uses it.
  std::unique_ptr<vp::state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  if (QCoreApplication::arguments().contains(QStringLiteral("--kit-gallery"))) {
    window = std::make_unique<vp::KitGallery>();
    window->resize(1280, 760);
  } else {
    try {
      auto started = vp::app::prepareStartup(vp::state::backendConfigFromBuild());
      container = std::move(started.container);
    } catch (const std::exception& e) {
      // Nothing else can run without these; say so rather than vanish.
      vp::debugLog("Startup", std::string("failed: ") + e.what());
      fprintf(stderr, "Vorn Plix could not start: %s\n", e.what());
      QMessageBox::critical(nullptr, QStringLiteral("Vorn Plix"),
                            QStringLiteral("Vorn Plix could not start.\n\n%1").arg(QString::fromUtf8(e.what())));
      return 1;
    }
    QTimer::singleShot(0, &app, [] { vp::app::deleteBrokerDebugFolder(); });
    // The container lives for the whole process; the window only uses it.
    window = std::make_unique<vp::VornPlixApp>(*container);
  }
  window->show();
  // A trial run can ask the app to quit by itself after a while.
  bool ok = false;
  int quitAfterMs = qEnvironmentVariableIntValue("VORN_PLIX_QUIT_AFTER_MS", &ok);
  if (ok && quitAfterMs > 0) QTimer::singleShot(quitAfterMs, &app, &QApplication::quit);
  const int code = app.exec();
  window.reset();
  return code;
}
