/*
 * Drives the two-month range picker from its pure cell-look rule up to mouse clicks on an opened
 * popover. The fixture pins the zone and the clock, places an anchor near the window's right, and
 * collects saved ranges through the callback that open() hands over. Tests then click days,
 * chevrons, year cells or OK and read the outcome from the body, its panes or the saved list. The
 * popover is reached through static calls, so an open one is state shared between tests and has to
 * be dismissed before its window goes.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "kit_test_support.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/dual_calendar_popover.h"
#include "presentation/widgets/primary_button.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

// The fields are read in whatever zone localZone() gives at the moment of the call, so the zone
// must be pinned first. In Berlin 12 May 2025 23:59:59.999 falls in summer time and becomes the
// instant 21:59:59.999 UTC.
int64_t popoverLocalMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

// The order counts where rules overlap: a picked day beats the inside of a range, the inside beats
// today, and today beats other. With today at 14 May, a range of 10 to 20 May makes it between,
// while 3 to 12 May ends before it and leaves it today.
TEST(DayCellLooks, FirstMatchingRuleWins) {
  // Today is handed in as an argument, so these rules need neither the fixture nor a pinned clock.
  const QDate today(2025, 5, 14);
  const QDate d3(2025, 5, 3), d8(2025, 5, 8), d12(2025, 5, 12);
  const struct {
    const char* name;
    QDate day;
    std::optional<QDate> start, end;
    DayCellLook expected;
  } cases[] = {
      {"start of a range", d3, d3, d12, DayCellLook::rangeStart},
      {"end of a range", d12, d3, d12, DayCellLook::rangeEnd},
      {"start without an end", d3, d3, std::nullopt, DayCellLook::single},
      {"start and end on one day", d3, d3, d3, DayCellLook::single},
      {"inside", d8, d3, d12, DayCellLook::between},
      {"today inside a range is inside", today, QDate(2025, 5, 10), QDate(2025, 5, 20), DayCellLook::between},
      {"today picked is a pick", today, today, std::nullopt, DayCellLook::single},
      {"today", today, d3, d12, DayCellLook::today},
      {"other", QDate(2025, 5, 20), d3, d12, DayCellLook::other},
      {"nothing picked", d8, std::nullopt, std::nullopt, DayCellLook::other},
      {"after a lone start", d8, d3, std::nullopt, DayCellLook::other},
  };
  for (const auto& c : cases) EXPECT_EQ(dayCellLook(c.day, c.start, c.end, today), c.expected) << c.name;
}

// Wednesday 14 May 2025 in Berlin; the anchor sits at the window's right.
class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocalZoneForTesting(findZone("Europe/Berlin").zone);
    // The lambda converts noon through localZone() each time the clock is asked, so it depends on
    // the zone set just before.
    setClockForTesting([] { return popoverLocalMs(2025, 5, 14, 12); });
    window = std::make_unique<QWidget>();
    window->resize(1000, 520);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, colors::windowBackground);
    window->setPalette(pal);
    anchor = new QWidget(window.get());
    // The anchor covers x 700 to 819 and ends at y 50, which leaves room for a 580 wide body to
    // its left.
    anchor->setGeometry(700, 20, 120, 30);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    test::settle();
  }
  // The popover hangs in the window's overlay, so it is dismissed while the window still exists.
  // The clock and the zone are global overrides and are put back last, after the widgets are gone,
  // so that the next test starts without them.
  void TearDown() override {
    DualCalendarPopover::dismiss();
    window.reset();
    test::settle();
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
  }
  // Returns the body of the popover just shown. It belongs to the overlay, so the pointer is good
  // only until the popover closes, be it by OK, an outside click, a second opening or the loss of
  // the anchor.
  DualCalendarBody* open(std::optional<DateRange> initial = std::nullopt) {
    DualCalendarPopover::show(anchor, initial, [this](DateRange r) {
      // Records whether the popover still counted as open when the callback ran, which shows the
      // order of closing and saving.
      openWhenSaved = DualCalendarPopover::isOpen();
      saved.push_back(r);
    });
    test::settle();
    return DualCalendarPopover::body();
  }
  void click(QWidget* w) {
    // A fatal assertion leaves only this helper: for a null widget the failure is recorded and the
    // calling test goes on without the click.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    test::settle();
  }
  // Pane 0 is the left month and pane 1 the right one. The day is looked up in the month the pane
  // shows now, and the result is null when that month has no such day.
  DayCell* cell(DualCalendarBody* body, int pane, int day) { return body->pane(pane)->dayCell(day); }

  std::unique_ptr<QWidget> window;
  // The window owns the anchor, but one test deletes it directly; the QPointer then turns null
  // instead of dangling.
  QPointer<QWidget> anchor;
  std::vector<DateRange> saved;
  // Starts as true so that a callback that never ran cannot look like one that ran after closing.
  bool openWhenSaved = true;
};

TEST_F(PopoverTest, OpensInTheWindowOverlayUnderTheAnchorsRightEdge) {
  DualCalendarBody* body = open();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->isWindow());
  auto* layer = qobject_cast<OverlayLayer*>(body->parentWidget());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->geometry(), window->rect());
  EXPECT_EQ(body->width(), 580);
  // QRect's right edge is left + width - 1, so the shared edge is x 819, and the body starts 8
  // below the anchor's bottom, at y 58. At 580 wide its left edge is x 240, which puts the later
  // click at (20, 400) beside it.
  EXPECT_EQ(body->geometry().topRight(), QPoint(700 + 120 - 1, 20 + 30 + 8));
  // Nothing picked: last month on the left, this month on the right; OK waits for a start.
  EXPECT_EQ(body->leftView(), QDate(2025, 4, 1));
  EXPECT_EQ(body->rightView(), QDate(2025, 5, 1));
  EXPECT_FALSE(body->okButton()->interactive());
  // A click on OK before any day is picked must neither save nor close.
  click(body->okButton());
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(DualCalendarPopover::isOpen());
  // A click beside the body closes it unsaved.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, 400));
  test::settle();
  EXPECT_FALSE(DualCalendarPopover::isOpen());
  EXPECT_TRUE(saved.empty());
}

// Picks are ordered by date and not by click, and the saved range runs from the first day's
// midnight to the last day's final millisecond. A lone click counts as both ends, and a click on a
// finished range drops it: 3, 12, 20 saves only 20 May, and 25 after that gives 20 to 25 May.
TEST_F(PopoverTest, DayClicksMakeTheRangeAndOkSavesWholeDays) {
  const struct {
    const char* name;
    std::vector<int> mayDays;
    DateRange expected;
  } cases[] = {
      {"later day first", {12, 3}, {popoverLocalMs(2025, 5, 3), popoverLocalMs(2025, 5, 12, 23, 59, 59, 999)}},
      {"earlier day first", {3, 12}, {popoverLocalMs(2025, 5, 3), popoverLocalMs(2025, 5, 12, 23, 59, 59, 999)}},
      {"the same day twice", {12, 12}, {popoverLocalMs(2025, 5, 12), popoverLocalMs(2025, 5, 12, 23, 59, 59, 999)}},
      {"one click", {12}, {popoverLocalMs(2025, 5, 12), popoverLocalMs(2025, 5, 12, 23, 59, 59, 999)}},
      {"a third click starts again", {3, 12, 20}, {popoverLocalMs(2025, 5, 20), popoverLocalMs(2025, 5, 20, 23, 59, 59, 999)}},
      {"and a fourth ends it", {3, 12, 20, 25}, {popoverLocalMs(2025, 5, 20), popoverLocalMs(2025, 5, 25, 23, 59, 59, 999)}},
  };
  for (const auto& c : cases) {
    saved.clear();
    DualCalendarBody* body = open();
    // With no initial range the right pane shows the clock's month, so these days are all in May.
    for (int d : c.mayDays) click(cell(body, 1, d));
    EXPECT_TRUE(body->okButton()->interactive()) << c.name;
    click(body->okButton());
    ASSERT_EQ(saved.size(), 1u) << c.name;
    EXPECT_EQ(saved[0], c.expected) << c.name;
    // The popover must already be closed when the callback runs, so a callback could open another
    // one without having it closed behind it.
    EXPECT_FALSE(openWhenSaved) << c.name;
    EXPECT_FALSE(DualCalendarPopover::isOpen()) << c.name;
  }
}

TEST_F(PopoverTest, BothPanesShareThePicksAndShowTheirLooks) {
  DualCalendarBody* body = open();
  click(cell(body, 0, 28));  // 28 April, left pane
  click(cell(body, 1, 3));   // 3 May, right pane
  EXPECT_EQ(body->start(), QDate(2025, 4, 28));
  EXPECT_EQ(body->end(), QDate(2025, 5, 3));
  EXPECT_EQ(cell(body, 0, 28)->look(), DayCellLook::rangeStart);
  // The range runs across the month boundary, so 30 April in one pane and 1 May in the other both
  // lie inside it.
  EXPECT_EQ(cell(body, 0, 30)->look(), DayCellLook::between);
  EXPECT_EQ(cell(body, 1, 1)->look(), DayCellLook::between);
  EXPECT_EQ(cell(body, 1, 3)->look(), DayCellLook::rangeEnd);
  EXPECT_EQ(cell(body, 1, 14)->look(), DayCellLook::today);
  EXPECT_EQ(cell(body, 1, 15)->look(), DayCellLook::other);
  // Monday first: 1 May 2025 is a Thursday, 1 April a Tuesday.
  EXPECT_EQ(cell(body, 1, 1)->x(), 3 * cell(body, 1, 1)->width());
  EXPECT_EQ(cell(body, 0, 1)->x(), 1 * cell(body, 0, 1)->width());
  // Four days after that Thursday comes Monday 5 May, the first column again.
  EXPECT_EQ(cell(body, 1, 5)->x(), 0);
  EXPECT_EQ(cell(body, 1, 31), body->pane(1)->dayCell(31));
  // April has 30 days, so its pane gives no cell for the 31st.
  EXPECT_EQ(cell(body, 0, 31), nullptr);
  EXPECT_EQ(body->pane(0)->header()->title(), "April 2025");
  EXPECT_EQ(body->pane(1)->header()->title(), "May 2025");
  QTest::qWait(50);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/dual_calendar_popover_range.png"));
}

// The left pane shows the start's month and the right one the end's. When both ends share a month
// the right pane moves on by one, so 10 to 20 March shows March and April. A backwards range is
// swapped by day: 20 March to 10 February becomes 10 February to 20 March.
TEST_F(PopoverTest, InitialRangeSetsThePicksAndTheMonths) {
  const struct {
    const char* name;
    DateRange range;
    QDate start, end, left, right;
  } cases[] = {
      {"two months apart", {popoverLocalMs(2025, 1, 10), popoverLocalMs(2025, 3, 5, 23, 59, 59, 999)},
       {2025, 1, 10}, {2025, 3, 5}, {2025, 1, 1}, {2025, 3, 1}},
      {"within one month", {popoverLocalMs(2025, 3, 10), popoverLocalMs(2025, 3, 20, 23, 59, 59, 999)},
       {2025, 3, 10}, {2025, 3, 20}, {2025, 3, 1}, {2025, 4, 1}},
      {"running backwards", {popoverLocalMs(2025, 3, 20), popoverLocalMs(2025, 2, 10, 23, 59, 59, 999)},
       {2025, 2, 10}, {2025, 3, 20}, {2025, 2, 1}, {2025, 3, 1}},
  };
  for (const auto& c : cases) {
    DualCalendarBody* body = open(c.range);
    EXPECT_EQ(body->start(), c.start) << c.name;
    EXPECT_EQ(body->end(), c.end) << c.name;
    EXPECT_EQ(body->leftView(), c.left) << c.name;
    EXPECT_EQ(body->rightView(), c.right) << c.name;
    // Saving as it stands gives the range back whole days.
    click(body->okButton());
    ASSERT_FALSE(saved.empty());
    // The times of day are set anew after a swap: 10 February came in as 23:59:59.999 and goes out
    // as midnight. The list is not cleared between rows, hence back().
    EXPECT_EQ(saved.back(), (DateRange{popoverLocalMs(c.start.year(), c.start.month(), c.start.day()),
                                       popoverLocalMs(c.end.year(), c.end.month(), c.end.day(), 23, 59, 59, 999)}))
        << c.name;
  }
}

TEST_F(PopoverTest, ASecondOpeningClosesTheFirst) {
  DualCalendarBody* first = open();
  // The QPointer tells deletion from mere hiding: it is null only once the first layer has been
  // destroyed.
  QPointer<QWidget> firstLayer = first->parentWidget();
  std::vector<DateRange> other;
  DualCalendarPopover::show(anchor, std::nullopt, [&other](DateRange r) { other.push_back(r); });
  test::settle();
  EXPECT_TRUE(firstLayer.isNull());
  EXPECT_EQ(window->findChildren<DualCalendarBody*>().size(), 1);
  DualCalendarBody* second = DualCalendarPopover::body();
  click(cell(second, 1, 2));
  click(second->okButton());
  // The first callback is dropped without a call; only the second popover's OK reports a range.
  EXPECT_TRUE(saved.empty());
  ASSERT_EQ(other.size(), 1u);
}

// Deleting and hiding the anchor are separate ways to lose it, and both close the popover without
// saving.
TEST_F(PopoverTest, ClosesWhenItsAnchorGoes) {
  open();
  delete anchor.data();
  test::settle();
  EXPECT_FALSE(DualCalendarPopover::isOpen());
  EXPECT_TRUE(window->findChildren<DualCalendarBody*>().isEmpty());
  EXPECT_TRUE(saved.empty());

  anchor = new QWidget(window.get());
  anchor->setGeometry(700, 20, 120, 30);
  // A child made after its parent was shown stays hidden until shown itself, and a hidden anchor
  // is what closes the popover.
  anchor->show();
  open();
  anchor->hide();
  test::settle();
  EXPECT_FALSE(DualCalendarPopover::isOpen());
}

// The panes move independently: they may show the same month, and the right one may even go behind
// the left. Here the left goes from December to January, then the right steps back twice from
// January 2025 to November 2024.
TEST_F(PopoverTest, PaneChevronsCrossYearEnds) {
  DualCalendarBody* body = open(DateRange{popoverLocalMs(2024, 12, 10), popoverLocalMs(2025, 1, 5, 23, 59, 59, 999)});
  EXPECT_EQ(body->leftView(), QDate(2024, 12, 1));
  EXPECT_EQ(body->rightView(), QDate(2025, 1, 1));
  click(body->pane(0)->nextButton());
  EXPECT_EQ(body->leftView(), QDate(2025, 1, 1));
  click(body->pane(1)->previousButton());
  click(body->pane(1)->previousButton());
  EXPECT_EQ(body->rightView(), QDate(2024, 11, 1));
  EXPECT_EQ(body->leftView(), QDate(2025, 1, 1));
  EXPECT_EQ(body->pane(1)->header()->title(), "November 2024");
  // The picks stay where they were.
  EXPECT_EQ(body->start(), QDate(2024, 12, 10));
  // The left pane now shows January 2025, so its cell 5 is the untouched end of the range.
  EXPECT_EQ(cell(body, 0, 5)->look(), DayCellLook::rangeEnd);
}

TEST_F(PopoverTest, AYearPickerMovesOnlyItsPane) {
  DualCalendarBody* body = open();
  CalendarPane* left = body->pane(0);
  EXPECT_FALSE(left->header()->pointsUp());
  click(left->header());
  EXPECT_TRUE(left->yearPickerOpen());
  EXPECT_TRUE(left->header()->pointsUp());
  EXPECT_FALSE(left->previousButton()->isVisible());
  EXPECT_FALSE(left->nextButton()->isVisible());
  EXPECT_FALSE(body->pane(1)->yearPickerOpen());
  EXPECT_EQ(left->yearScrollBox()->height(), 200);

  const auto years = left->yearCells();
  ASSERT_EQ(years.size(), 30);
  EXPECT_EQ(years.front()->year(), 2010);
  EXPECT_EQ(years.back()->year(), 2039);
  // Three years share a row: indexes 0 to 2 have one y, and index 3 starts the next row.
  EXPECT_EQ(years[1]->y(), years[0]->y());
  EXPECT_EQ(years[2]->y(), years[0]->y());
  EXPECT_GT(years[3]->y(), years[0]->y());
  int current = 0;
  // Summing the flagged years also checks that there is just one: none would give 0, and two would
  // give more than 4000.
  for (auto* y : years) current += y->isCurrent() ? y->year() : 0;
  EXPECT_EQ(current, 2025);
  // The pane's year is scrolled into the box.
  QScrollArea* scroll = left->yearScrollBox();
  const int top = scroll->verticalScrollBar()->value();
  YearCell* own = years[15];
  // Cell positions are in the scrolled content's coordinates, so the visible band runs from the
  // scroll value to that value plus the viewport's height.
  EXPECT_GE(own->y(), top);
  EXPECT_LE(own->y() + own->height(), top + scroll->viewport()->height());
  QTest::qWait(50);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/dual_calendar_popover_years.png"));

  // Index 11 is 2010 + 11 = 2021, two rows above 2025, and may lie outside the box until it is
  // scrolled in.
  scroll->ensureWidgetVisible(years[11]);
  click(years[11]);  // 2021
  EXPECT_FALSE(left->yearPickerOpen());
  // A year pick keeps the pane's month, so April 2025 becomes April 2021, and the other pane stays
  // in May 2025.
  EXPECT_EQ(body->leftView(), QDate(2021, 4, 1));
  EXPECT_EQ(body->rightView(), QDate(2025, 5, 1));
  EXPECT_EQ(left->header()->title(), "April 2021");
  EXPECT_TRUE(left->previousButton()->isVisible());
  // Opening and closing by the header changes no month.
  click(left->header());
  click(left->header());
  EXPECT_EQ(body->leftView(), QDate(2021, 4, 1));
  EXPECT_FALSE(left->yearPickerOpen());
}

}  // namespace
}  // namespace vp
