/*
 * Checks the accordion item and the segment row on their own, with plain labels and callbacks in
 * place of real settings. Items are clicked on their headers and judged once the animation has
 * ended; segments are clicked directly and report through counters. Both parts keep to simple
 * rules: items open independently of each other, and a click on a segment runs its action without
 * moving the selection.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "presentation/theme/app_colors.h"

namespace vp {
namespace {

constexpr int kAnimationsDone = 380;  // the longest block animation is 300 ms

class SettingsBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(520, 420);
    window.setStyleSheet(QStringLiteral("background: #131519;"));
    column = new QVBoxLayout(&window);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  // The body has a fixed height of 60, which the height check on an open item relies on. The
  // window owns the item.
  AccordionItem* section(const QString& title, const QString& subtitle) {
    auto* body = new QLabel(QStringLiteral("Body of ") + title);
    body->setFixedHeight(60);
    auto* item = new AccordionItem(title, subtitle, body, &window);
    column->addWidget(item);
    test::settle();
    return item;
  }
  // Waits out the animation, so that height, visibility and chevron have their final values.
  void tap(AccordionItem* item) {
    QTest::mouseClick(item->header(), Qt::LeftButton, {}, QPoint(20, item->header()->height() / 2));
    QTest::qWait(kAnimationsDone);
  }
  QWidget window;
  QVBoxLayout* column = nullptr;
};

TEST_F(SettingsBlocksTest, SectionsOpenAndCloseOnTheirOwn) {
  AccordionItem* first = section(QStringLiteral("Preferences"), QStringLiteral("MM.DD.YYYY · 24h · USD · Monday"));
  AccordionItem* second = section(QStringLiteral("About"), {});
  // The stretch takes up the spare height. Without it the layout could make closed items taller
  // than their headers.
  column->addStretch(1);
  test::settle();
  EXPECT_FALSE(first->isExpanded());
  EXPECT_FALSE(first->body()->isVisible());
  EXPECT_EQ(first->height(), first->header()->height());
  window.grab().save(test::screensDir() + QStringLiteral("/settings_sections_closed.png"));

  tap(first);
  tap(second);
  EXPECT_TRUE(first->isExpanded());
  EXPECT_TRUE(second->isExpanded());
  EXPECT_TRUE(first->body()->isVisible());
  EXPECT_DOUBLE_EQ(first->chevronTurns(), 0.5);
  // At least the header plus the 60-pixel body; spacing around the body may add more.
  EXPECT_GE(first->height(), first->header()->height() + 60);
  window.grab().save(test::screensDir() + QStringLiteral("/settings_sections_open.png"));

  tap(first);
  EXPECT_FALSE(first->isExpanded());
  EXPECT_TRUE(second->isExpanded());
  EXPECT_DOUBLE_EQ(first->chevronTurns(), 0.0);
  EXPECT_FALSE(first->body()->isVisible());
  EXPECT_EQ(first->height(), first->header()->height());
}

TEST_F(SettingsBlocksTest, AnEmptySubtitleLeavesTheTitleAlone) {
  AccordionItem* bare = section(QStringLiteral("About"), {});
  AccordionItem* full = section(QStringLiteral("Preferences"), QStringLiteral("24h"));
  // Size hints are compared because they depend on the content and not on the room the layout
  // gives.
  EXPECT_LT(bare->header()->sizeHint().height(), full->header()->sizeHint().height());
  full->setSubtitle({});
  EXPECT_EQ(bare->header()->sizeHint().height(), full->header()->sizeHint().height());
}

TEST_F(SettingsBlocksTest, SegmentsRunTheirActionEvenWhenSelected) {
  // The callbacks capture this array by reference, so each click shows up here at once.
  int taps[2] = {0, 0};
  auto* row = new SegRow(&window);
  row->addButton(QStringLiteral("Monday"), true, [&] { ++taps[0]; });
  row->addButton(QStringLiteral("Sunday"), false, [&] { ++taps[1]; });
  column->addWidget(row);
  test::settle();
  SegButton* monday = row->buttons()[0];
  SegButton* sunday = row->buttons()[1];
  QTest::mouseClick(monday, Qt::LeftButton);
  QTest::mouseClick(monday, Qt::LeftButton);
  EXPECT_EQ(taps[0], 2);
  EXPECT_TRUE(monday->isSelected());  // the owner decides the selection
  QTest::mouseClick(sunday, Qt::LeftButton);
  EXPECT_EQ(taps[1], 1);
  EXPECT_FALSE(sunday->isSelected());
  // The gap runs from the first pixel past Monday to Sunday's left edge.
  EXPECT_EQ(sunday->x() - (monday->x() + monday->width()), 5);
  EXPECT_EQ(monday->height(), 28);
  EXPECT_EQ(monday->fillColor(), colors::withOpacity(colors::accent, 0.3));
  EXPECT_EQ(monday->labelColor(), colors::accent);
  EXPECT_EQ(sunday->labelColor(), colors::secondaryText);
  // Selecting by index is the owner's part: it marks Sunday and clears Monday.
  row->select(1);
  EXPECT_FALSE(monday->isSelected());
  EXPECT_TRUE(sunday->isSelected());
}

}  // namespace
}  // namespace vp
