#pragma once
// One QApplication for the whole test binary, and a clean home folder per test.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "app/vorn_plix_app.h"
#include "services/app_paths.h"
#include "services/platform/worker_pool.h"

namespace vp::testing {

inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "vp_app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    installAppLook();
    return a;
  }();
  return *app;
}

// Sets VORN_PLIX_HOME to a fresh folder for the test's lifetime.
class TempHome {
 public:
  TempHome() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("vp_app_home_" + std::to_string(rd()));
    std::filesystem::create_directories(path);
    qputenv("VORN_PLIX_HOME", QByteArray::fromStdString(path.string()));
    AppPaths::resetForTesting();
  }
  ~TempHome() {
    vp::workerPool().waitForDone();
    AppPaths::resetForTesting();
    qunsetenv("VORN_PLIX_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Processes events until `done` or `ms` passed; answers `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return done();
}

// Shows the window at 1280 x 800 and waits for the shell's first frame; answers whether it came.
inline bool showUntilFirstFrame(VornPlixApp& w) {
  w.resize(1280, 800);
  w.show();
  return waitFor([&] { return w.shell() && w.shell()->firstFrameTasksRan(); });
}

}  // namespace vp::testing
