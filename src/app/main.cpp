#include <QApplication>
#include <QTimer>

#include <memory>

#include "app/vorn_plix_app.h"
#include "presentation/gallery/kit_gallery.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Plix"));
  vp::installAppLook();
  // Hidden start option: the widget kit on one page, for looking at the look.
  std::unique_ptr<QWidget> window;
  if (QCoreApplication::arguments().contains(QStringLiteral("--kit-gallery"))) {
    window = std::make_unique<vp::KitGallery>();
    window->resize(1280, 760);
  } else {
    window = std::make_unique<vp::VornPlixApp>();
  }
  window->show();
  // A trial run can ask the app to quit by itself after a while.
  bool ok = false;
  int quitAfterMs = qEnvironmentVariableIntValue("VORN_PLIX_QUIT_AFTER_MS", &ok);
  if (ok && quitAfterMs > 0) QTimer::singleShot(quitAfterMs, &app, &QApplication::quit);
  return app.exec();
}
