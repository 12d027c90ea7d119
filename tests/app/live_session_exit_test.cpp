#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/startup.h"
#include "app/vorn_plix_app.h"
#include "app_test_support.h"
#include "state/providers/database_provider.h"
#include "state/providers/live_session_provider.h"
#include "support/live_session_fakes.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

QPushButton* visibleButton(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

TEST(LiveSessionExit, ARunningSessionAsksBeforeClosingAndStopCloseEndsIt) {
  testing::testApp();
  TempHome home;
  app::StartupResult started = app::prepareStartup({});
  test::FakeRelay relay;
  auto session = std::make_shared<live::LiveSessionController>(relay.factory());
  state::ProviderContainer scope{*started.container,
                                 {state::liveSessionControllerProvider.overrideWithValue(session)}};
  session->startHosting("Host", [](std::optional<live::SessionLink>, std::string) {});
  ASSERT_TRUE(session->isActive());

  auto w = std::make_unique<VornPlixApp>(scope);
  w->resize(1280, 800);
  w->show();
  ASSERT_TRUE(waitFor([&] { return w->shell() && w->shell()->firstFrameTasksRan(); }));
  w->close();
  QPushButton* stop = nullptr;
  ASSERT_TRUE(waitFor([&] { return (stop = visibleButton(w.get(), "Stop & Close")) != nullptr; }));
  QTest::mouseClick(stop, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }));
  EXPECT_FALSE(session->isActive());
  EXPECT_EQ(relay.transport->closes, 1);
}

}  // namespace
}  // namespace vp
