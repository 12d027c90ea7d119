// The analytics hub on its shell branch: the page the branch keeps holds its tab and its
// guide flag while another branch is shown.
#include <gtest/gtest.h>

#include <QPointer>

#include <string_view>

#include "app/router/app_routes.h"
#include "app/startup.h"
#include "app_test_support.h"
#include "presentation/screens/analytics_hub/analytics_hub_screen.h"
#include "presentation/screens/analytics_hub/hub_title_strip.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

int hubBranch() {
  for (int i = 0; i < app::kBranchCount; ++i)
    if (std::string_view(app::kBranches[i].path) == "/analytics-hub") return i;
  return -1;
}

TEST(AnalyticsHubBranch, TheTabAndTheGuideSurviveAVisitToAnotherBranch) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  VornPlixApp w(*started.container);
  ASSERT_TRUE(testing::showUntilFirstFrame(w));
  const int branch = hubBranch();
  ASSERT_GE(branch, 0);
  auto* router = w.router();
  router->goBranch(branch);
  EXPECT_EQ(router->location(), "/analytics-hub");
  QPointer<AnalyticsHubScreen> hub = qobject_cast<AnalyticsHubScreen*>(w.shell()->branchNavigator(branch)->topPage());
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(hub->activeTab(), _HubTab::timeAnalysis);
  EXPECT_FALSE(hub->guideOn());

  // The app's window at its usual widths, on the tab with the most controls.
  for (int width : {1100, 1280}) {
    w.resize(width, 800);
    ASSERT_TRUE(waitFor([&] { return hub->width() > 0 && w.width() == width; }));
    QTest::qWait(30);
    EXPECT_TRUE(w.grab().save(test::screensDir() + "/analytics_hub_shell_" + QString::number(width) + ".png"));
    // However narrow, the row reaches its last title: an arrow shows while it is clipped.
    HubTitleStrip* strip = hub->titleStrip();
    if (strip->maxOffset() > 0) { EXPECT_TRUE(strip->forwardArrow()->isVisible()) << width; }
  }
  // At 1280 every title shows whole beside every tab's controls: nothing is cut.
  for (_HubTab tab : {_HubTab::timeAnalysis, _HubTab::distributions, _HubTab::compare, _HubTab::hyperEdge,
                      _HubTab::fullReport, _HubTab::psyche}) {
    hub->selectTab(tab);
    QTest::qWait(30);
    EXPECT_EQ(hub->titleStrip()->maxOffset(), 0) << toString(tab).toStdString();
    EXPECT_FALSE(hub->titleStrip()->forwardArrow()->isVisible()) << toString(tab).toStdString();
  }
  EXPECT_TRUE(w.grab().save(test::screensDir() + "/analytics_hub_shell_1280_psyche.png"));
  hub->selectTab(_HubTab::timeAnalysis);
  QTest::qWait(30);
  EXPECT_TRUE(w.grab().save(test::screensDir() + "/analytics_hub_shell_1280.png"));

  hub->guideToggle()->tap();
  hub->selectTab(_HubTab::compare);
  router->goBranch(0);
  EXPECT_EQ(router->location(), "/dashboard");
  ASSERT_TRUE(waitFor([&] { return !hub->isVisible(); }));
  ASSERT_FALSE(hub.isNull());  // the branch keeps its page while away

  router->goBranch(branch);
  EXPECT_EQ(router->location(), "/analytics-hub");
  EXPECT_EQ(w.shell()->branchNavigator(branch)->topPage(), hub.data());
  ASSERT_TRUE(waitFor([&] { return hub->isVisible(); }));
  EXPECT_EQ(hub->activeTab(), _HubTab::compare);
  EXPECT_TRUE(hub->guideOn());
  hub->selectTab(_HubTab::timeAnalysis);
  ASSERT_NE(hub->guideToggle(), nullptr);
  EXPECT_TRUE(hub->guideToggle()->on());
}

}  // namespace
}  // namespace vp
