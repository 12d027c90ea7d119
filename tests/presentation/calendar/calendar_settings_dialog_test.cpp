/*
 * Opens the calendar settings dialog over a bare window and checks that a click takes effect at
 * once in three places: the settings provider, the stored preferences and the control's own look.
 * There is no separate save step, so the Done button only has to close the dialog. The last test
 * goes the other way and puts a value in the preferences before the dialog opens.
 */
#include "presentation/screens/calendar/calendar_settings_dialog.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/widgets/primary_button.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class CalendarSettingsDialogTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    window.resize(900, 760);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    test::settle();
  }
  void TearDown() override {
    // Only direct children are listed, because deleting one also deletes its descendants; a
    // recursive list would hold pointers that are already gone when the loop reaches them.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    StateDbTest::TearDown();
  }
  CalendarSettingsDialog* open() {
    showCalendarSettingsDialog(&window, c());
    test::settle();
    return window.findChild<CalendarSettingsDialog*>();
  }
  // Asks the notifier on each call, so the checks after a click see the value that click left
  // behind.
  const CalendarDisplaySettings& current() { return c().notifier(calendarDisplaySettingsProvider).current(); }
  QWidget window;
};

TEST_F(CalendarSettingsDialogTest, EveryControlSavesAtOnceAndDoneCloses) {
  CalendarSettingsDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // Gives the opening fade time to finish before the picture is taken.
  QTest::qWait(220);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/calendar_settings_dialog.png"));

  // Ties a toggle's name to its settings field and its preference key, so a switch wired to the
  // wrong field or key fails under its own name.
  struct Row {
    const char* name;
    bool CalendarDisplaySettings::*field;
    const char* key;
  } rows[] = {
      {"totalR", &CalendarDisplaySettings::showTotalR, kCalDisplayTotalRKey},
      {"pnl", &CalendarDisplaySettings::showPnl, kCalDisplayPnlKey},
      {"tradeCount", &CalendarDisplaySettings::showTradeCount, kCalDisplayTradeCountKey},
      {"winRate", &CalendarDisplaySettings::showWinRate, kCalDisplayWinRateKey},
      {"colorCoding", &CalendarDisplaySettings::showColorCoding, kCalDisplayColorCodingKey},
      {"weekSummary", &CalendarDisplaySettings::showWeekSummary, kCalDisplayWeekSummaryKey},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SettingToggle* row = dialog->toggle(QString::fromLatin1(r.name));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->toggleSwitch()->isOn());
    // A click near the left edge lands on the row beside the switch and turns the setting off.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));  // the row itself
    EXPECT_FALSE(current().*r.field);
    EXPECT_EQ(prefs->getBool(r.key), false);
    EXPECT_FALSE(row->toggleSwitch()->isOn());
    // The click on the switch must count once. If the row handled it as well, the value would flip
    // twice and end up off again.
    QTest::mouseClick(row->toggleSwitch(), Qt::LeftButton);  // and the switch
    EXPECT_TRUE(current().*r.field);
  }

  QTest::mouseClick(dialog->option(QStringLiteral("day"), QStringLiteral("center")), Qt::LeftButton);
  EXPECT_EQ(current().dayCellAlignment, "center");
  EXPECT_TRUE(dialog->option(QStringLiteral("day"), QStringLiteral("center"))->isSelected());
  EXPECT_FALSE(dialog->option(QStringLiteral("day"), QStringLiteral("left"))->isSelected());
  QTest::mouseClick(dialog->option(QStringLiteral("week"), QStringLiteral("right")), Qt::LeftButton);
  EXPECT_EQ(current().weekSummaryAlignment, "right");
  // Day and week alignment are separate settings, so changing the week leaves the day centred.
  EXPECT_EQ(current().dayCellAlignment, "center");
  QTest::mouseClick(dialog->option(QStringLiteral("first"), QStringLiteral("7")), Qt::LeftButton);
  EXPECT_EQ(current().firstDayOfWeek, 7);
  EXPECT_EQ(prefs->getInt(kCalDisplayFirstDayKey), 7);
  EXPECT_TRUE(dialog->option(QStringLiteral("first"), QStringLiteral("7"))->isSelected());
  QTest::qWait(50);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/calendar_settings_dialog_changed.png"));

  auto* done = dialog->findChild<PrimaryButton*>(QStringLiteral("vpCalendarSettingsDone"));
  ASSERT_NE(done, nullptr);
  QTest::mouseClick(done, Qt::LeftButton);
  // Closing is not immediate, so the dialog is looked for only after a wait.
  QTest::qWait(400);
  test::settle();
  EXPECT_EQ(window.findChild<CalendarSettingsDialog*>(), nullptr);
}

TEST_F(CalendarSettingsDialogTest, AStoredFirstDayOfThreeSelectsNeitherOption) {
  // The buttons offer 1 and 7. A stored 3 must be set before opening, and neither button may claim
  // it.
  prefs->setInt(kCalDisplayFirstDayKey, 3);
  CalendarSettingsDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->option(QStringLiteral("first"), QStringLiteral("1"))->isSelected());
  EXPECT_FALSE(dialog->option(QStringLiteral("first"), QStringLiteral("7"))->isSelected());
}

}  // namespace
}  // namespace vp::state_tests
