#include <QApplication>
#include <QTimer>

#include "app/vorn_plix_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Plix"));
  vp::installAppLook();
  vp::VornPlixApp window;
  window.show();
  // A trial run can ask the app to quit by itself after a while.
  bool ok = false;
  int quitAfterMs = qEnvironmentVariableIntValue("VORN_PLIX_QUIT_AFTER_MS", &ok);
  if (ok && quitAfterMs > 0) QTimer::singleShot(quitAfterMs, &app, &QApplication::quit);
  return app.exec();
}
