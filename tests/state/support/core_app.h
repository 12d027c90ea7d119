#pragma once
// A Qt application for a test whose providers post work to the event loop, made only when
// there is none and gone with the test, so tests that need no application still run without.
#include <QCoreApplication>

#include <memory>

namespace vp::state_tests {

class ScopedCoreApplication {
 public:
  ScopedCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "vp_state_tests";
    static char* argv[] = {name, nullptr};
    _app = std::make_unique<QCoreApplication>(argc, argv);
  }

 private:
  std::unique_ptr<QCoreApplication> _app;
};

}  // namespace vp::state_tests
