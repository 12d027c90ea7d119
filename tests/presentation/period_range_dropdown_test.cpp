/*
 * Checks how a trading period is named, chosen and stepped, first through plain functions and then
 * through a real dropdown in a window. The plain tests feed labels, menu items and count texts
 * straight to the functions. The fixture tests pin the zone and the clock, put trades into a
 * provider container, seed the period, range and month holders, act on the dropdown, and then
 * compare the holders and the shown text. The order matters: zone before any date is computed,
 * container before window, and window gone before its container.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

#include "kit_test_support.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/dual_calendar_popover.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "presentation/widgets/period_range_dropdown.h"
#include "presentation/widgets/period_range_model.h"
#include "presentation/widgets/primary_button.h"
#include "support/screens_dir.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::period_range_dropdown_tests {
namespace {

using namespace vp::state;

// Turns wall-clock fields into epoch milliseconds in whatever zone localZone() gives at the time
// of the call. The test zone must therefore be set first, or the same date yields another instant.
int64_t dropdownLocalMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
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

// Both days are included: the end is the last millisecond of its day, so 1 to 31 March ends at
// 23:59:59.999 on the 31st. The ends are not sorted, which lets tests build a range that runs
// backwards.
DateRange rangeDays(int y1, int m1, int d1, int y2, int m2, int d2) {
  return {dropdownLocalMs(y1, m1, d1), dropdownLocalMs(y2, m2, d2, 23, 59, 59, 999)};
}

// Entry lies one hour (3,600,000 ms) before the exit. Without an exit the trade is still open and
// gets a fixed entry on 2 May 2025 at 9:00, so it has an entry day but no exit day.
TradeStats exitedOn(const std::string& id, std::optional<int64_t> exit) {
  TradeStats t;
  t.tradeId = id;
  t.exitTime = exit;
  t.entryTime = exit ? std::optional<int64_t>(*exit - 3'600'000) : dropdownLocalMs(2025, 5, 2, 9);
  t.pnlNet = 10;
  t.tradeResult = "take";
  return t;
}

// Wednesday 14 May 2025, noon, in Berlin.
class PeriodRangeTest : public ::testing::Test {
 protected:
  // The zone comes first because the value of now is computed in it. The clock lambda reads the
  // member at each call, so it can be installed before now is filled in.
  void SetUp() override {
    setLocalZoneForTesting(findZone("Europe/Berlin").zone);
    setClockForTesting([this] { return now; });
    now = dropdownLocalMs(2025, 5, 14, 12);
  }
  // The popover and window go before the container, because the dropdown was built on a reference
  // to that container. The clock is reset because its lambda holds this fixture's pointer, which
  // would dangle in the next test.
  void TearDown() override {
    DualCalendarPopover::dismiss();
    window.reset();
    test::settle();
    container.reset();
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
  }
  // Builds a fresh container whose trade list is replaced by the given one, leaving the period
  // holders at their defaults. It drops the previous container, so a window still showing a
  // dropdown on it must be reset first.
  ProviderContainer& make(std::vector<TradeStats> trades = {}) {
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        domainTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>(std::move(trades)))});
    return *container;
  }
  // Needs make() beforehand, since it dereferences the container. The window owns the dropdown, so
  // the returned pointer is valid only until window is reset. Waiting for exposure and settling
  // lets the layout and pending events finish before a test clicks.
  PeriodRangeDropdown* show() {
    window = std::make_unique<QWidget>();
    window->resize(900, 520);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, colors::windowBackground);
    window->setPalette(pal);
    auto* dropdown = new PeriodRangeDropdown(*container, window.get());
    dropdown->move(600, 20);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    test::settle();
    return dropdown;
  }
  // Gathers the three holders into one value, so a single comparison also catches a change in a
  // holder that should have stayed as it was.
  PeriodSelection selection() {
    return {container->read(selectedPeriodProvider), container->read(customDateRangeProvider),
            container->read(selectedMonthProvider)};
  }
  // Writes the holders directly, without the rules of choose() and step(), so a test can start
  // from combinations those would not produce, such as a fixed period with a stored range. The
  // period is set last, when month and range are already in place.
  void store(Period p, std::optional<DateRange> range, int64_t month) {
    container->notifier(selectedMonthProvider).set(month);
    container->notifier(customDateRangeProvider).set(range);
    container->notifier(selectedPeriodProvider).set(p);
  }
  // Looks the field up afresh in the window's tree. A null result is how the tests see that the
  // count dialog is closed.
  QLineEdit* countField() { return window->findChild<QLineEdit*>(QStringLiteral("vpTradeCountField")); }

  int64_t now = 0;
  std::unique_ptr<ProviderContainer> container;
  // Declared after the container and so destroyed before it, the same order that TearDown()
  // follows.
  std::unique_ptr<QWidget> window;
};

// Runs without the fixture, so it sets the zone itself and puts it back at the end. That has to
// come before the table, whose ranges are computed while it is initialised.
TEST(PeriodRangeLabel, TextsOfEveryKindOfSelection) {
  setLocalZoneForTesting(findZone("Europe/Berlin").zone);
  // The rows sit next to each other's limits. Monday 3 to Sunday 9 March is a trading week, while
  // Tuesday 4 to Monday 10 March has seven days too but stays a plain range. The week of 24 March
  // loses an hour to summer time on the 30th, so a label based on 168 hours would miss it. A whole
  // month, quarter or year takes its own name, but April and May together do not.
  const struct {
    const char* name;
    Period period;
    std::optional<DateRange> range;
    const char* expected;
  } cases[] = {
      {"a quarter", Period::custom, rangeDays(2025, 4, 1, 2025, 6, 30), "Q2 2025"},
      {"two months", Period::custom, rangeDays(2025, 4, 1, 2025, 5, 31), "Apr 1 \u2013 May 31"},
      {"a full year", Period::custom, rangeDays(2025, 1, 1, 2025, 12, 31), "2025"},
      {"a whole month", Period::custom, rangeDays(2025, 3, 1, 2025, 3, 31), "March 2025"},
      {"one day", Period::custom, rangeDays(2025, 3, 5, 2025, 3, 5), "Mar 5"},
      {"one day ending at midnight", Period::custom, DateRange{dropdownLocalMs(2025, 3, 5), dropdownLocalMs(2025, 3, 5)}, "Mar 5"},
      {"Monday to Sunday", Period::custom, rangeDays(2025, 3, 3, 2025, 3, 9), "Trading week (Mar 3\u2013Mar 9)"},
      {"a week across the clock change", Period::custom, rangeDays(2025, 3, 24, 2025, 3, 30),
       "Trading week (Mar 24\u2013Mar 30)"},
      {"Tuesday to Monday is a plain range", Period::custom, rangeDays(2025, 3, 4, 2025, 3, 10), "Mar 4 \u2013 Mar 10"},
      {"across a year end", Period::custom, rangeDays(2024, 12, 30, 2025, 1, 2), "Dec 30 \u2013 Jan 2"},
      {"a February of a leap year", Period::custom, rangeDays(2024, 2, 1, 2024, 2, 29), "February 2024"},
      {"start after end", Period::custom, rangeDays(2025, 3, 20, 2025, 3, 10), "Mar 20 \u2013 Mar 10"},
      {"custom without a range", Period::custom, std::nullopt, "Custom"},
      {"a fixed period ignores a stored range", Period::thisQuarter, rangeDays(2025, 3, 5, 2025, 3, 5), "This Quarter"},
      {"all", Period::allTime, std::nullopt, "All"},
      {"today", Period::today, std::nullopt, "Today"},
      {"last N", Period::lastNTrades, rangeDays(2025, 3, 5, 2025, 3, 5), "Last 120 trades"},
  };
  // The count of 120 may show only in the last-N row; the other rows get it as well and must
  // ignore it.
  for (const auto& c : cases) EXPECT_EQ(periodRangeLabel(c.period, c.range, 120), QString::fromUtf8(c.expected)) << c.name;
  // The month names come from our own table, never the locale.
  const QLocale before;
  // With German as the default, locale names would read "Mai" and "Okt", so these two months would
  // expose any use of it.
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(periodRangeLabel(Period::custom, rangeDays(2025, 5, 1, 2025, 5, 31), 1), "May 2025");
  EXPECT_EQ(periodRangeLabel(Period::custom, rangeDays(2025, 10, 3, 2025, 12, 1), 1), "Oct 3 \u2013 Dec 1");
  // The default locale is shared by the whole process, so leaving German in place would affect
  // tests that run later.
  QLocale::setDefault(before);
  setLocalZoneForTesting(nullptr);
}

// Both lists are compared in order, so moving an item fails as well as adding one. "All", "Custom"
// and "# Trades" have no neighbouring period to step to.
TEST(PeriodRangeItems, EightItemsAndOnlyTheFixedPeriodsStep) {
  QStringList labels;
  QStringList steppable;
  for (const auto& item : periodRangeItems()) {
    labels << item.label;
    if (item.steppable) steppable << item.label;
  }
  EXPECT_EQ(labels, (QStringList{"Today", "This Week", "This Month", "This Quarter", "This Year", "All", "Custom",
                                 "# Trades"}));
  EXPECT_EQ(steppable, (QStringList{"Today", "This Week", "This Month", "This Quarter", "This Year"}));
}

TEST(TradeCountParse, OnlyWholeNumbersAboveZero) {
  // Spaces around the number and a leading plus are accepted. The upper limit is exact:
  // 9223372036854775807 fits into 64 bits, and one more gives no value instead of wrapping round.
  const struct {
    const char* text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"120", 120},
      {" 7 ", 7},
      {"+5", 5},
      {"9223372036854775807", INT64_MAX},
      {"0", std::nullopt},
      {"-3", std::nullopt},
      {"word", std::nullopt},
      {"12a", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"1234567890123456789012345", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTradeCount(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// The dropdown with its holders: what choosing and stepping write, as the Part's table.
TEST_F(PeriodRangeTest, ChoosingAndSteppingWriteTheHolders) {
  // The gaps between the exits are what the steps must jump over: nothing in February, nothing in
  // the week of 5 May, nothing after 30 April and nothing in 2024.
  const TradeStatsList trades{
      exitedOn("jan", dropdownLocalMs(2025, 1, 20, 15)),
      exitedOn("mar", dropdownLocalMs(2025, 3, 15, 15)),
      exitedOn("apr-30", dropdownLocalMs(2025, 4, 30, 15)),  // the week of 28 April
      exitedOn("open", std::nullopt),                 // on no day
  };
  // Each case seeds the period and range, runs one action, and names both the holders and the text
  // expected afterwards. The stored month is the same for all cases.
  struct Case {
    const char* name;
    Period storedPeriod;
    std::optional<DateRange> storedRange;
    std::function<void(PeriodRangeDropdown&)> act;
    PeriodSelection expected;
    const char* label;
  };
  const DateRange march10to20 = rangeDays(2025, 3, 10, 2025, 3, 20);
  // March is seeded into the month holder and May is the month of the test clock. A result of
  // March thus shows that the month was left alone, or that the new range starts there.
  const int64_t may = dropdownLocalMs(2025, 5, 1), march = dropdownLocalMs(2025, 3, 1);
  // Choosing a fixed period clears the range and moves the month to that period's first month, or
  // to the current month for "All". A step starts from the stored range if there is one, otherwise
  // from today, and skips spans without exits: from March, one month back passes empty February
  // and lands on January. With no span to land on, nothing changes. In the backwards range, one
  // day back from 20 March finds the 15th; counting from the 10th would have given 20 January.
  const Case cases[] = {
      {"This Quarter in May shows April", Period::today, march10to20,
       [](auto& d) { d.choose(Period::thisQuarter); }, {Period::thisQuarter, std::nullopt, dropdownLocalMs(2025, 4, 1)},
       "This Quarter"},
      {"This Year shows January", Period::today, std::nullopt, [](auto& d) { d.choose(Period::thisYear); },
       {Period::thisYear, std::nullopt, dropdownLocalMs(2025, 1, 1)}, "This Year"},
      {"All shows this month and clears the range", Period::custom, march10to20,
       [](auto& d) { d.choose(Period::allTime); }, {Period::allTime, std::nullopt, may}, "All"},
      {"This Week back past an empty week", Period::thisWeek, std::nullopt,
       [](auto& d) { d.step(Period::thisWeek, -1); },
       {Period::custom, DateRange{dropdownLocalMs(2025, 4, 28), dropdownLocalMs(2025, 5, 4, 23, 59, 59, 999)}, dropdownLocalMs(2025, 4, 1)},
       "Trading week (Apr 28\u2013May 4)"},
      {"Today forward without a later trade", Period::today, std::nullopt, [](auto& d) { d.step(Period::today, 1); },
       {Period::today, std::nullopt, march}, "Today"},
      {"Today back lands on the last trading day", Period::today, std::nullopt,
       [](auto& d) { d.step(Period::today, -1); }, {Period::custom, rangeDays(2025, 4, 30, 2025, 4, 30), dropdownLocalMs(2025, 4, 1)},
       "Apr 30"},
      {"This Month back from a stored 10-20 March", Period::custom, march10to20,
       [](auto& d) { d.step(Period::thisMonth, -1); }, {Period::custom, rangeDays(2025, 1, 1, 2025, 1, 31), dropdownLocalMs(2025, 1, 1)},
       "January 2025"},
      {"This Quarter back", Period::thisQuarter, std::nullopt, [](auto& d) { d.step(Period::thisQuarter, -1); },
       {Period::custom, rangeDays(2025, 1, 1, 2025, 3, 31), dropdownLocalMs(2025, 1, 1)}, "Q1 2025"},
      {"This Year back with no earlier year", Period::thisYear, std::nullopt,
       [](auto& d) { d.step(Period::thisYear, -1); }, {Period::thisYear, std::nullopt, march}, "This Year"},
      {"# Trades keeps the range, a later step anchors on it", Period::lastNTrades, march10to20,
       [](auto& d) { d.step(Period::thisMonth, 1); }, {Period::custom, rangeDays(2025, 4, 1, 2025, 4, 30), dropdownLocalMs(2025, 4, 1)},
       "April 2025"},
      {"a stored range running backwards still steps from its start", Period::custom,
       rangeDays(2025, 3, 20, 2025, 3, 10), [](auto& d) { d.step(Period::today, -1); },
       {Period::custom, rangeDays(2025, 3, 15, 2025, 3, 15), march}, "Mar 15"},
  };
  for (const auto& c : cases) {
    make(trades);
    PeriodRangeDropdown* dropdown = show();
    // Seeding happens after the dropdown is built, so the text checked below must come from
    // following the holders and not from its first state.
    store(c.storedPeriod, c.storedRange, march);
    c.act(*dropdown);
    EXPECT_EQ(selection(), c.expected) << c.name;
    EXPECT_EQ(dropdown->valueText(), QString::fromUtf8(c.label)) << c.name;
    // The next round's make() replaces the container, so the dropdown that refers to it has to be
    // gone by then.
    window.reset();
    container.reset();
  }
}

TEST_F(PeriodRangeTest, NoStepChangesAnythingWithoutClosedTrades) {
  // An open trade has no exit day, so a list holding only that one must behave like an empty list.
  for (const auto& trades : {TradeStatsList{}, TradeStatsList{exitedOn("open", std::nullopt)}}) {
    make(trades);
    PeriodRangeDropdown* dropdown = show();
    // The stored range gives a step a place to start from, so only the lack of exits can stop it.
    store(Period::thisMonth, rangeDays(2025, 3, 10, 2025, 3, 20), dropdownLocalMs(2025, 3, 1));
    const PeriodSelection before = selection();
    for (const auto& item : periodRangeItems()) {
      if (!item.steppable) continue;
      dropdown->step(item.period, -1);
      dropdown->step(item.period, 1);
      EXPECT_EQ(selection(), before) << item.label.toStdString();
    }
    window.reset();
    container.reset();
  }
}

// Drives the real menu with mouse clicks, where the tests above call step() directly. With exits
// only on 30 April and 20 January, two clicks back from May must give April and then January.
TEST_F(PeriodRangeTest, MenuChevronsStepAndLeaveTheMenuOpen) {
  make({exitedOn("apr-30", dropdownLocalMs(2025, 4, 30, 15)), exitedOn("jan", dropdownLocalMs(2025, 1, 20, 15))});
  PeriodRangeDropdown* dropdown = show();
  store(Period::thisMonth, std::nullopt, dropdownLocalMs(2025, 5, 1));
  QTest::mouseClick(dropdown->dropdown(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(dropdown->dropdown()->isOpen());
  QWidget* panel = dropdown->dropdown()->listPanel();
  const auto rows = panel->findChildren<DropdownListRow*>();
  // Stops the test on a mismatch, because the rows are clicked and read further down.
  ASSERT_EQ(rows.size(), 8);
  QStringList withSteps;
  DropdownListRow* monthRow = nullptr;
  for (auto* row : rows) {
    if (!row->findChildren<DropdownStepButton*>().isEmpty()) withSteps << row->label();
    if (row->label() == "This Month") monthRow = row;
  }
  EXPECT_EQ(withSteps, (QStringList{"Today", "This Week", "This Month", "This Quarter", "This Year"}));
  ASSERT_NE(monthRow, nullptr);
  // The row of the stored period is marked with the accent colour at 0.3 opacity. It is read
  // before the pointer moves onto the row.
  EXPECT_EQ(monthRow->fillColor(), colors::withOpacity(colors::accent, 0.3));
  test::hover(monthRow);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/period_range_menu.png"));

  const auto steps = monthRow->findChildren<DropdownStepButton*>();
  // The buttons come in the order back, forward; the clicks below rely on index 0 being back.
  ASSERT_EQ(steps.size(), 2);
  QTest::mouseClick(steps[0], Qt::LeftButton);  // back: April
  test::settle();
  EXPECT_TRUE(dropdown->dropdown()->isOpen());
  EXPECT_EQ(selection(), (PeriodSelection{Period::custom, rangeDays(2025, 4, 1, 2025, 4, 30), dropdownLocalMs(2025, 4, 1)}));
  EXPECT_EQ(dropdown->valueText(), "April 2025");
  // Uses the same button pointer again, so a step must update the open rows and not rebuild them.
  // March and February have no exits here, so the step passes both.
  QTest::mouseClick(steps[0], Qt::LeftButton);  // back again, from April: January
  test::settle();
  EXPECT_EQ(dropdown->valueText(), "January 2025");
  // The open rows follow: "Custom" is now the marked one.
  for (auto* row : rows)
    EXPECT_EQ(row->fillColor() == colors::withOpacity(colors::accent, 0.3), row->label() == "Custom")
        << row->label().toStdString();
  // Choosing an item still closes the menu.
  for (auto* row : rows)
    if (row->label() == "Today") QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
  test::settle();
  EXPECT_FALSE(dropdown->dropdown()->isOpen());
  // "Today" drops the January range left by the last step and moves the month to May, the month of
  // the test clock.
  EXPECT_EQ(selection(), (PeriodSelection{Period::today, std::nullopt, dropdownLocalMs(2025, 5, 1)}));
}

// Choosing "# Trades" only opens a dialog. The period and count are written when OK accepts the
// text, so every refusal must leave the dialog open and the period as it was.
TEST_F(PeriodRangeTest, NumberOfTradesAcceptsOnlyAWholeNumberAboveZero) {
  make();
  PeriodRangeDropdown* dropdown = show();
  const DateRange stored = rangeDays(2025, 3, 10, 2025, 3, 20);
  store(Period::custom, stored, dropdownLocalMs(2025, 3, 1));
  dropdown->choose(Period::lastNTrades);
  test::settle();
  QLineEdit* field = countField();
  ASSERT_NE(field, nullptr);
  // No count has been stored yet in this container, so the field starts with the default of 50.
  EXPECT_EQ(field->text(), "50");
  EXPECT_EQ(field->placeholderText(), "e.g. 50");
  EXPECT_TRUE(field->hasFocus());
  // Each bad text is tried with Return and with the OK button, since both can submit. The last one
  // is all digits but too large for 64 bits.
  for (const char* bad : {"0", "-3", "word", "1234567890123456789012345"}) {
    field->setText(QString::fromLatin1(bad));
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    // Comparing the pointer shows that the same field is still there, not a reopened dialog. It is
    // an ASSERT because the field is used again right after.
    ASSERT_EQ(countField(), field) << bad;
    EXPECT_EQ(field->text(), QString::fromLatin1(bad)) << bad;
    EXPECT_EQ(selection().period, Period::custom) << bad;
    auto* ok = window->findChild<PrimaryButton*>(QStringLiteral("vpTradeCountOk"));
    QTest::mouseClick(ok, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(countField(), field) << bad;
  }
  // Typed keys are added to what is already in the field, so the last bad text has to be removed
  // first.
  field->setText(QString());
  QTest::keyClicks(field, QStringLiteral("120"));
  QTest::qWait(200);  // the opening fade, for the picture
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/period_range_trade_count_dialog.png"));
  QTest::mouseClick(window->findChild<PrimaryButton*>(QStringLiteral("vpTradeCountOk")), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(countField(), nullptr);
  // The March range survives the switch to a trade count, which is what lets a later step start
  // from it.
  EXPECT_EQ(selection(), (PeriodSelection{Period::lastNTrades, stored, dropdownLocalMs(2025, 3, 1)}));
  EXPECT_EQ(container->read(lastNTradesCountProvider), 120);
  EXPECT_EQ(dropdown->valueText(), "Last 120 trades");

  // "Cancel" changes nothing.
  dropdown->choose(Period::lastNTrades);
  test::settle();
  ASSERT_NE(countField(), nullptr);
  // The reopened dialog starts from the count just saved, no longer from 50.
  EXPECT_EQ(countField()->text(), "120");
  countField()->setText("7");
  QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("vpTradeCountCancel")), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(countField(), nullptr);
  EXPECT_EQ(container->read(lastNTradesCountProvider), 120);
}

// The popover opens on the stored range even while the period is "This Month", and the holders
// change only through OK.
TEST_F(PeriodRangeTest, CustomOpensThePopoverOnTheStoredRangeAndSavesIt) {
  make();
  PeriodRangeDropdown* dropdown = show();
  store(Period::thisMonth, rangeDays(2025, 3, 10, 2025, 3, 20), dropdownLocalMs(2025, 5, 1));
  dropdown->choose(Period::custom);
  test::settle();
  ASSERT_TRUE(DualCalendarPopover::isOpen());
  DualCalendarBody* body = DualCalendarPopover::body();
  EXPECT_EQ(body->start(), QDate(2025, 3, 10));
  EXPECT_EQ(body->end(), QDate(2025, 3, 20));
  // Closing it any other way changes nothing.
  QTest::mouseClick(body->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(DualCalendarPopover::isOpen());
  EXPECT_EQ(selection(), (PeriodSelection{Period::thisMonth, rangeDays(2025, 3, 10, 2025, 3, 20), dropdownLocalMs(2025, 5, 1)}));

  dropdown->choose(Period::custom);
  test::settle();
  // Fetched again because the first popover was closed, and its body must not be used after that.
  body = DualCalendarPopover::body();
  // The first click sets the start and the second the end. They lie in different months to show
  // that the month holder follows the start: 7 April to 2 May stores 1 April.
  body->clickDay(QDate(2025, 4, 7));
  body->clickDay(QDate(2025, 5, 2));
  QTest::mouseClick(body->okButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(DualCalendarPopover::isOpen());
  EXPECT_EQ(selection(), (PeriodSelection{Period::custom, rangeDays(2025, 4, 7, 2025, 5, 2), dropdownLocalMs(2025, 4, 1)}));
  EXPECT_EQ(dropdown->valueText(), "Apr 7 \u2013 May 2");

  // Off screen, "Custom" opens nothing.
  dropdown->hide();
  dropdown->choose(Period::custom);
  EXPECT_FALSE(DualCalendarPopover::isOpen());
}

// A nested scope's dropdown writes that scope's holders only.
TEST_F(PeriodRangeTest, ADropdownOfANestedScopeWritesItsOwnHolders) {
  make();
  // The child replaces only the period holder, with one that starts at "All". The parent keeps its
  // own, which starts at "Today", so the two can be told apart from the first check on.
  ProviderContainer child(*container, {selectedPeriodProvider.overrideWith([](Ref&) {
                                         return std::make_shared<ValueNotifier<Period>>(Period::allTime);
                                       })});
  window = std::make_unique<QWidget>();
  auto* dropdown = new PeriodRangeDropdown(child, window.get());
  EXPECT_EQ(dropdown->valueText(), "All");
  dropdown->choose(Period::thisYear);
  EXPECT_EQ(child.read(selectedPeriodProvider), Period::thisYear);
  EXPECT_EQ(container->read(selectedPeriodProvider), Period::today);
  // A change in the parent must not reach this dropdown either, so its text stays at "This Year".
  container->notifier(selectedPeriodProvider).set(Period::thisWeek);
  EXPECT_EQ(dropdown->valueText(), "This Year");
  // The child container is local and ends with this test body, before TearDown() runs. The
  // dropdown refers to it and so has to be destroyed here.
  window.reset();
}

}  // namespace
}  // namespace vp::period_range_dropdown_tests
