/*
 * Hovers over and clicks small selection widgets, then reads back their colours, sizes and
 * callbacks. The checkbox and the mode toggle hold no choice of their own: a tap reports the
 * wanted value through the callback, and the look changes only when the owner sets it. Expected
 * colours are written as hex names, so a change of palette shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "kit_test_support.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/metric_mode_toggle.h"
#include "presentation/widgets/metrics_expand_widgets.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/selectable_row.h"

namespace vp {
namespace {

TEST(RoundCheckbox, ReportsTheOppositeAndNeverChangesItself) {
  QList<bool> reports;
  RoundCheckbox box(false, [&](bool v) { reports << v; }, 16);
  box.show();
  EXPECT_EQ(box.ringColor().name(), "#9e9ea3");
  test::hover(&box);
  EXPECT_EQ(box.ringColor().name(), "#f5f5f7");
  QTest::mouseClick(&box, Qt::LeftButton);
  // A box that changed itself would report true and then false; two times true shows that it was
  // still unchecked at the second click.
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_EQ(reports, (QList<bool>{true, true}));  // the owner did not change the value
  EXPECT_FALSE(box.value());
}

TEST(RoundCheckbox, CheckedDisabledHasGreenRingGreyDotAndIgnoresTaps) {
  // The empty callback is what disables the box; there is no separate flag. The value still shows
  // in the green ring, while the dot turns grey.
  RoundCheckbox box(true, {}, 18);
  box.show();
  EXPECT_EQ(box.ringColor().name(), "#4d9c76");
  EXPECT_EQ(box.dotColor().name(), "#9e9ea3");
  // Half of the box size of 18.
  EXPECT_DOUBLE_EQ(box.dotDiameter(), 9);
  test::hover(&box);
  EXPECT_FALSE(box.hovered());
  RoundCheckbox off(false, {}, 16);
  EXPECT_EQ(off.ringColor().name(), "#6b6b70");
  EXPECT_EQ(off.dotColor().alpha(), 0);
}

TEST(SelectableRow, DisabledRowIsGreyWithoutHoverOrTaps) {
  int taps = 0;
  SelectableRow row("Main journal", [&] { ++taps; }, new RoundCheckbox(false, [](bool) {}), nullptr, false);
  row.resize(200, 30);
  row.show();
  test::hover(&row);
  EXPECT_EQ(row.labelColor().name(), "#6b6b70");
  EXPECT_EQ(row.fillColor().alpha(), 0);
  // x = 150 is well to the right of the leading checkbox, so the row itself is hit and not the
  // box, which has a callback of its own.
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 15));
  EXPECT_EQ(taps, 0);
  row.setRowEnabled(true);
  test::hover(&row);
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 15));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(row.labelColor().name(), "#f5f5f7");
}

TEST(FilterPill, SelectionWinsOverHover) {
  FilterPill pill("Winners", true, [] {});
  test::hover(&pill);
  EXPECT_NEAR(pill.fillColor().alphaF(), 0.3, 0.01);
  EXPECT_EQ(pill.foregroundColor().name(), "#4d9c76");
  // The pointer has not moved, so the pill drops straight to its hover look without a new hover
  // event.
  pill.setSelected(false);
  EXPECT_NEAR(pill.fillColor().alphaF(), 0.1, 0.01);
  EXPECT_EQ(pill.foregroundColor().name(), "#f5f5f7");
  EXPECT_EQ(pill.height(), 26);
}

TEST(FilterRow, LongLabelIsElidedAndTheLeadingWidgetKeptWhole) {
  auto* leading = new RoundCheckbox(true, [](bool) {}, 16);
  // Eighty characters cannot fit into 160 px, so the label has to give way and not the checkbox.
  FilterRow row(leading, QString(80, 'x'), [] {});
  row.resize(160, 30);
  row.show();
  test::settle();
  EXPECT_TRUE(row.shownLabel().endsWith(QChar(0x2026)));
  EXPECT_EQ(leading->width(), 16);
}

TEST(MetricModeToggle, TappingTheSelectedSegmentWritesTheSameMode) {
  QList<MetricMode> writes;
  MetricModeToggle toggle(MetricMode::r, [&](MetricMode m) { writes << m; });
  toggle.show();
  // Tapping the segment that is already selected is still reported; an owner must cope with a
  // write that changes nothing.
  QTest::mouseClick(toggle.segment(MetricMode::r), Qt::LeftButton);
  QTest::mouseClick(toggle.segment(MetricMode::pnl), Qt::LeftButton);
  EXPECT_EQ(writes, (QList<MetricMode>{MetricMode::r, MetricMode::pnl}));
  EXPECT_EQ(toggle.mode(), MetricMode::r);  // until the owner says otherwise
  toggle.setMode(MetricMode::pnl);
  EXPECT_TRUE(static_cast<MetricModeSegment*>(toggle.segment(MetricMode::pnl))->selected());
}

TEST(MetricExpandToggle, ChevronAndTooltipFollowExpanded) {
  int toggles = 0;
  MetricExpandToggle t(false, [&] { ++toggles; });
  t.show();
  EXPECT_EQ(t.toolTip(), "Show details");
  EXPECT_EQ(t.icon(), Glyph::chevronDown);
  t.setExpanded(true);
  EXPECT_EQ(t.toolTip(), "Hide details");
  QTest::mouseClick(&t, Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(t.size(), QSize(28, 28));
}

}  // namespace
}  // namespace vp
