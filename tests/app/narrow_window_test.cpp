// The smallest window the app is used in, 1024 x 700 beside the expanded sidebar: the
// dashboard (range "All"), the analytics hub's header and the mentoring page fit its width,
// nothing runs past the right edge.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <string_view>

#include "app/router/app_routes.h"
#include "app/startup.h"
#include "app_test_support.h"
#include "domain/statistics/period.h"
#include "state/providers/dashboard_provider.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

int narrowBranchOf(std::string_view path) {
  for (int i = 0; i < app::kBranchCount; ++i)
    if (std::string_view(app::kBranches[i].path) == path) return i;
  return -1;
}

// The shown widgets of `page` whose right edge lies past the window's.
QStringList narrowPastTheRightEdge(const QWidget* window, const QWidget* page) {
  QStringList out;
  for (const QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page) || w->width() <= 0) continue;
    // Inside a sideways-scrolling strip the row is wider by design.
    bool inStrip = false;
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
      if (auto* scroll = qobject_cast<const QScrollArea*>(p); scroll && scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                                             scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        inStrip = true;
    if (inStrip) continue;
    const int right = w->mapTo(window, QPoint(w->width() - 1, 0)).x();
    if (right > window->width() - 1)
      out << QStringLiteral("%1 '%2' ends at %3").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()).arg(right);
  }
  return out;
}

TEST(NarrowWindow, TheDashboardTheHubAndMentoringFitAt1024) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  VornPlixApp w(*started.container);
  ASSERT_TRUE(testing::showUntilFirstFrame(w));
  started.container->notifier(state::selectedPeriodProvider).set(Period::allTime);
  // The first run's note about fills goes first, by its key.
  QTest::qWait(60);
  if (QWidget* f = QApplication::focusWidget()) QTest::keyClick(f, Qt::Key_Escape);
  QTest::qWait(60);
  w.resize(1024, 700);
  ASSERT_TRUE(waitFor([&] { return w.width() == 1024; }));
  for (const char* path : {"/dashboard", "/analytics-hub", "/mentoring"}) {
    SCOPED_TRACE(path);
    const int branch = narrowBranchOf(path);
    ASSERT_GE(branch, 0);
    w.router()->goBranch(branch);
    QWidget* page = w.shell()->branchNavigator(branch)->topPage();
    ASSERT_NE(page, nullptr);
    QTest::qWait(60);
    EXPECT_TRUE(w.grab().save(test::screensDir() + "/narrow_1024x700" + QString::fromLatin1(path).replace('/', '_') + ".png"));
    const QStringList past = narrowPastTheRightEdge(&w, page);
    EXPECT_TRUE(past.isEmpty()) << past.join("\n").toStdString();
  }
}

}  // namespace
}  // namespace vp
