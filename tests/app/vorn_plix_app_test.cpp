#include "app/vorn_plix_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

namespace vp {
namespace {

TEST(VornPlixApp, OpensADarkTitledWindowAndGrabsIt) {
  int argc = 1;
  char name[] = "vp_app_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  installAppLook();
  VornPlixApp window;
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "Vorn Plix");
  EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 40);
  if (QFontDatabase::families().contains("Geist")) {
    EXPECT_EQ(QApplication::font().family(), "Geist");
  }
  QImage shot = window.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath("screens");
  EXPECT_TRUE(shot.save("screens/app_window.png"));
  window.close();
}

}  // namespace
}  // namespace vp
