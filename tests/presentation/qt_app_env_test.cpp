// The one QApplication of the presentation tests, themed like the app.
#include <gtest/gtest.h>

#include <QApplication>

#include "presentation/theme/app_theme.h"

namespace {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps using argc and argv for as long as it lives, so they are static and not
    // locals of SetUp.
    static int argc = 1;
    static char name[] = "vp_ui_tests";
    static char* argv[] = {name, nullptr};
    _app = new QApplication(argc, argv);
    vp::AppTheme::installDark(*_app);
  }
  void TearDown() override {
    delete _app;
    _app = nullptr;
  }

 private:
  QApplication* _app = nullptr;
};

// GoogleTest takes ownership of the environment; registering it in an initialiser puts it in place
// before the tests run.
[[maybe_unused]] auto* const gEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
