/*
 * Drives the preferences section with simulated clicks and typed text, then compares what reached
 * the settings store with what the widgets show. The fixture pins the clock, the local zone and
 * two formats, so whole strings can be compared. A test puts its stored values and provider
 * overrides in place, calls open() to build the section over the shared container, and then works
 * through tap() and segment(). The later tests go past the section itself: to the zone picker, the
 * ticking preview, the currency menu, and a trades grid and calendar that share the same
 * container.
 */
#include "presentation/screens/settings/widgets/preferences_accordion.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_header.h"
#include "presentation/screens/calendar/calendar_view_rules.h"
#include "presentation/screens/calendar/calendar_screen.h"
#include "presentation/screens/settings/app_timezone_picker.h"
#include "presentation/screens/settings/widgets/accordion_item.h"
#include "presentation/screens/settings/widgets/currency_picker.h"
#include "presentation/screens/settings/widgets/seg_button.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/trade_cell.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/trades_table_provider.h"
#include "data/database/daos/template_dao.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

constexpr int64_t kMar9 = 1773065107000;  // 2026-03-09T14:05:07Z
// Milliseconds to wait after a header click. Heights, visibility and the preview's timer are
// checked once the expanding or closing has ended.
constexpr int kAnimationsDone = 380;

class PreferencesSectionTest : public StateDbTest {
 protected:
  // The base set-up comes first, because the lines below already write to prefs.
  void SetUp() override {
    StateDbTest::SetUp();
    setClockForTesting([] { return kMar9; });
    // London is still on winter time on 9 March, so local time equals UTC and the preview reads
    // 14:05:07 without any shift.
    setLocalZoneForTesting(findZone("Europe/London").zone);
    // Fixed choices, so that no text depends on the machine's locale.
    prefs->setString(kDateFormatKey, "mmddyyyy");
    prefs->setString(kTimeFormatKey, "twentyFourHour");
    window.resize(760, 560);
    window.setStyleSheet(QStringLiteral("background: #131519;"));
    column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 16, 24, 16);
  }
  // Order matters here: picker layers and the section go first, while the container they were
  // built on still exists. The clock and zone are then released, so later tests do not inherit
  // them. Deleting a null section does nothing, which covers tests that removed it themselves.
  void TearDown() override {
    for (auto* layer : window.findChildren<QWidget*>(QStringLiteral("vpTimezonePickerLayer"))) delete layer;
    delete section;
    section = nullptr;
    test::settle();
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
    StateDbTest::TearDown();
  }
  // Builds the section in the fixture's window and returns it. With expand false it stays
  // collapsed, which is enough for checks on the summary line. The waits make sure that the window
  // is exposed before the click and that the animation is over before the caller looks.
  PreferencesAccordion* open(bool expand = true) {
    section = new PreferencesAccordion(c(), &window);
    column->addWidget(section);
    column->addStretch(1);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    test::settle();
    if (expand) {
      QTest::mouseClick(section->item()->header(), Qt::LeftButton, {}, QPoint(20, 10));
      QTest::qWait(kAnimationsDone);
    }
    return section;
  }
  // Clicks the middle of the widget and settles, so the caller can check the outcome on its next
  // line.
  static void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    test::settle();
  }
  // Finds a segment by its exact label. ADD_FAILURE records the problem without ending the test,
  // and the result is then null.
  SegButton* segment(SegRow* row, const QString& label) {
    for (auto* b : row->buttons())
      if (b->label() == label) return b;
    ADD_FAILURE() << "no segment " << label.toStdString();
    return nullptr;
  }
  // One flag for each segment, in row order. All flags false means that no segment stands for the
  // stored value.
  std::vector<bool> selection(SegRow* row) {
    std::vector<bool> out;
    for (auto* b : row->buttons()) out.push_back(b->isSelected());
    return out;
  }
  // Saves a picture for people to look at; no check compares it.
  void grab(const char* name) { window.grab().save(test::screensDir() + "/" + name + ".png"); }

  // Parent of the section and its layout. As a member it outlives TearDown(), so the section can
  // be deleted there first.
  QWidget window;
  QVBoxLayout* column = nullptr;
  // Null whenever no section exists. Whoever deletes the section must also clear this pointer, or
  // TearDown() would delete it a second time.
  PreferencesAccordion* section = nullptr;
};

// Each case stores its values, starts a fresh container and opens a collapsed section. Two cases
// are special: a team account drops the currency from the summary although GBP is stored, and
// first day 3 is summed up as Monday while neither week segment is selected.
TEST_F(PreferencesSectionTest, SummaryFollowsTheStoredChoices) {
  static const struct {
    const char* name;
    const char* dateFormat;  // null: absent
    const char* timeFormat;
    // 1 is Monday and 7 is Sunday. Without a value the key is removed, and the section falls back
    // to Monday.
    std::optional<int64_t> firstDay;
    const char* currency;
    bool team;
    const char* summary;
    // Flags in row order. For dates, the second to fourth segments are MM.DD.YYYY, DD.MM.YYYY and
    // YYYY.MM.DD; for times, the second is 24h and the third 12h; for weeks, Monday comes before
    // Sunday.
    std::vector<bool> dateSegments, timeSegments, weekSegments;
  } cases[] = {
      {"fixed choices", "ddmmyyyy", "twelveHour", 7, "EUR", false, "DD.MM.YYYY · 12h · EUR · Sunday",
       {false, false, true, false}, {false, false, true}, {false, true}},
      {"year first, no currency key", "yyyymmdd", "twentyFourHour", 1, nullptr, false,
       "YYYY.MM.DD · 24h · USD · Monday", {false, false, false, true}, {false, true, false}, {true, false}},
      {"team account", "mmddyyyy", "twentyFourHour", std::nullopt, "GBP", true, "MM.DD.YYYY · 24h · Monday",
       {false, true, false, false}, {false, true, false}, {true, false}},
      {"odd first day", "mmddyyyy", "twelveHour", 3, "USD", false, "MM.DD.YYYY · 12h · USD · Monday",
       {false, true, false, false}, {false, false, true}, {false, false}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    prefs->setString(kDateFormatKey, cs.dateFormat);
    prefs->setString(kTimeFormatKey, cs.timeFormat);
    if (cs.firstDay) prefs->setInt(kCalDisplayFirstDayKey, *cs.firstDay);
    else prefs->remove(kCalDisplayFirstDayKey);
    if (cs.currency) prefs->setString(kDefaultCurrencyKey, cs.currency);
    else prefs->remove(kDefaultCurrencyKey);
    // The override is set before the old container is dropped, so that the one open() uses has
    // this case's team flag and starts from the values just stored.
    extraOverrides = {isTeamProvider.overrideWithValue(cs.team)};
    container.reset();
    open(false);
    EXPECT_EQ(section->summary().toStdString(), cs.summary);
    EXPECT_EQ(selection(section->dateFormatRow()), cs.dateSegments);
    EXPECT_EQ(selection(section->timeFormatRow()), cs.timeSegments);
    EXPECT_EQ(selection(section->weekStartRow()), cs.weekSegments);
    // The section is collapsed, so isVisible() would be false for every row. isVisibleTo() asks
    // instead whether the row would show if its parent did.
    EXPECT_EQ(section->currencyRow()->isVisibleTo(section->rows()), !cs.team);
    // The section must go before the next pass resets the container it was built on.
    delete section;
    section = nullptr;
  }
}

TEST_F(PreferencesSectionTest, AFailedReadShowsTheMessageAndTheDefaultSummary) {
  // A notifier without a store holds the failed read.
  extraOverrides = {dateTimeSettingsNotifierProvider.overrideWith(
      [](Ref&) { return std::make_shared<DateTimeSettingsNotifier>(nullptr); })};
  // Opened expanded on purpose: inside a collapsed section neither the label nor the rows would be
  // visible, and the two visibility checks below would prove nothing.
  open();
  EXPECT_TRUE(section->failureLabel()->isVisible());
  EXPECT_EQ(section->failureLabel()->text(), "Could not load preferences.");
  EXPECT_FALSE(section->rows()->isVisible());
  EXPECT_EQ(section->summary().toStdString(), "MM.DD.YYYY · 24h · USD · Monday");
}

// Follows each click to both ends, the stored key and the text on screen. USD appears in the
// summary although no currency has been stored.
TEST_F(PreferencesSectionTest, RowsWriteTheSettingsAndTheSummaryFollows) {
  open();
  grab("preferences_section_open");
  tap(segment(section->dateFormatRow(), "YYYY.MM.DD"));
  tap(segment(section->timeFormatRow(), "12h"));
  tap(segment(section->weekStartRow(), "Sunday"));
  EXPECT_EQ(prefs->getString(kDateFormatKey), "yyyymmdd");
  EXPECT_EQ(prefs->getString(kTimeFormatKey), "twelveHour");
  EXPECT_EQ(prefs->getInt(kCalDisplayFirstDayKey), 7);
  EXPECT_EQ(section->summary().toStdString(), "YYYY.MM.DD · 12h · USD · Sunday");
  EXPECT_EQ(selection(section->weekStartRow()), (std::vector<bool>{false, true}));
  // The clock takes the new choices at once: 14:05:07 in London.
  EXPECT_EQ(section->preview()->text().toStdString(), "2026.03.09   2:05:07 PM");
  tap(segment(section->timeFormatRow(), "12h"));  // a selected segment stores again
  EXPECT_EQ(prefs->getString(kTimeFormatKey), "twelveHour");
}

// After the store's one notice of a failing file, later taps used to change nothing and say nothing.
TEST_F(PreferencesSectionTest, EveryChoiceThatCannotBeStoredSaysSoAndTheStoredOneStays) {
  open();
  // The store's temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directories(root / "prefs.json.tmp");
  // Counts the notices currently in the window by object name and opening words. Earlier ones
  // still count, so the number grows with each failed save.
  const auto notices = [&] {
    int n = 0;
    for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar")))
      n += l->text().startsWith(QStringLiteral("Not saved: the settings file cannot be written."));
    return n;
  };
  const std::string summary = section->summary().toStdString();
  tap(segment(section->dateFormatRow(), "YYYY.MM.DD"));
  tap(segment(section->timeFormatRow(), "12h"));
  tap(segment(section->weekStartRow(), "Sunday"));
  CurrencyPicker* picker = section->currencyPicker();
  tap(picker->field());
  // The rows are looked up after the click that opens the menu. The loop ends right after the tap,
  // because a pick closes the menu and its rows should not be touched afterwards.
  for (auto* row : picker->field()->listPanel()->findChildren<CurrencyPopupRow*>())
    if (row->code() == "EUR") {
      tap(row);
      break;
    }
  test::settle();
  EXPECT_EQ(picker->field()->labelText(), "USD");
  // One notice for each failed choice: date, time, week start and currency.
  EXPECT_EQ(notices(), 4);
  EXPECT_EQ(section->summary().toStdString(), summary);
  EXPECT_EQ(selection(section->weekStartRow()), (std::vector<bool>{true, false}));
  grab("preferences_not_saved");
  // With the folder gone the temporary file can be made again, so the same tap now stores 7 and
  // the count stays at 4.
  std::filesystem::remove_all(root / "prefs.json.tmp");
  tap(segment(section->weekStartRow(), "Sunday"));
  EXPECT_EQ(notices(), 4) << "a save that works says nothing";
  EXPECT_EQ(prefs->getInt(kCalDisplayFirstDayKey), 7);
}

TEST_F(PreferencesSectionTest, TheZoneRowNamesTheZoneAndStoresThePick) {
  open();
  DisplayTimezoneRow* row = section->timezoneRow();
  EXPECT_EQ(row->labelText(), "Auto");
  EXPECT_EQ(row->captionText().toStdString(), "Currently " + formatTimezoneLabel("Europe/London"));

  // The picker opens inside the same window, which is why its body can be found among the window's
  // children.
  tap(row);
  auto* body = window.findChild<TimezonePickerBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->rowSelected(0));  // "auto"
  body->searchField()->setText(QStringLiteral("berlin"));
  test::settle();
  grab("preferences_timezone_picker");
  ASSERT_EQ(body->rowId(1), "Europe/Berlin");
  // List entries are not widgets of their own, so the click goes to the viewport at the centre of
  // the row's rectangle.
  QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, body->rowRect(1).center());
  test::settle();
  EXPECT_EQ(prefs->getString(kDisplayTimezoneKey), "Europe/Berlin");
  // Berlin is on winter time on this date, one hour ahead of UTC, so the preview below moves from
  // 14:05:07 to 15:05:07.
  EXPECT_EQ(row->labelText(), "UTC+1 · Berlin");
  EXPECT_EQ(row->captionText(), "IANA: Europe/Berlin");
  EXPECT_EQ(section->preview()->text().toStdString(), "03.09.2026   15:05:07");

  // The leading entry stores "auto" again.
  tap(row);
  // Looked up again, since the earlier pointer belongs to the picker used for the first pick.
  body = window.findChild<TimezonePickerBody*>();
  QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, body->rowRect(0).center());
  test::settle();
  EXPECT_EQ(prefs->getString(kDisplayTimezoneKey), "auto");
  EXPECT_EQ(row->labelText(), "Auto");
}

TEST_F(PreferencesSectionTest, TheClockTicksWhileShownAndTakesTheClockAsItIs) {
  open();
  DateTimePreview* preview = section->preview();
  EXPECT_TRUE(preview->ticking());
  EXPECT_EQ(preview->text().toStdString(), "03.09.2026   14:05:07");
  setClockForTesting([] { return kMar9 + 1000; });
  // Slightly more than a second, so that the preview's own timer gets to show the new time.
  QTest::qWait(1100);
  EXPECT_EQ(preview->text().toStdString(), "03.09.2026   14:05:08");
  // The clock going back is shown as it is.
  setClockForTesting([] { return kMar9 - 3600 * 1000; });
  // Called directly, so the check does not wait for the timer. One hour back turns 14:05:07 into
  // 13:05:07.
  preview->tick();
  EXPECT_EQ(preview->text().toStdString(), "03.09.2026   13:05:07");
  // Closing the section hides the clock and stops its timer.
  QTest::mouseClick(section->item()->header(), Qt::LeftButton, {}, QPoint(20, 10));
  QTest::qWait(kAnimationsDone);
  EXPECT_FALSE(preview->ticking());
  grab("preferences_section_closed");
}

TEST_F(PreferencesSectionTest, CurrencyMenuAndCustomCode) {
  open();
  CurrencyPicker* picker = section->currencyPicker();
  EXPECT_EQ(picker->field()->labelText(), "USD");
  EXPECT_EQ(picker->field()->symbolText(), "$");

  // "Custom…" shows an empty field and changes nothing yet.
  tap(picker->field());
  ASSERT_TRUE(picker->field()->isOpen());
  auto rows = picker->field()->listPanel()->findChildren<CurrencyPopupRow*>();
  // Stops the test here if the count differs, because index 6 is read below.
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows[6]->code(), "Custom…");
  EXPECT_TRUE(rows[0]->isSelected());
  grab("preferences_currency_menu");
  tap(rows[6]);
  EXPECT_FALSE(picker->field()->isOpen());
  EXPECT_TRUE(picker->showsCustom());
  EXPECT_TRUE(picker->customField()->isVisible());
  EXPECT_EQ(picker->customField()->text(), "");
  // Choosing the custom entry writes no key; a code is stored once it is submitted with Return.
  EXPECT_EQ(prefs->getString(kDefaultCurrencyKey), std::nullopt);
  EXPECT_EQ(section->summary().toStdString(), "MM.DD.YYYY · 24h · USD · Monday");
  grab("preferences_currency_custom");

  // Submitted codes: trimmed and upper-cased; built-in ones leave the custom field.
  static const struct {
    const char* typed;
    const char* stored;
    bool custom;
    const char* label;
    const char* symbol;
  } cases[] = {
      {"usdc", "USDC", true, "Custom", ""},
      {" eur ", "EUR", false, "EUR", "€"},
  };
  for (const auto& cs : cases) {
    // Reopens the custom field for a case that follows a built-in code. Both present cases begin
    // with it showing: the menu tap above opened it, and "usdc" keeps it open.
    if (!picker->showsCustom()) {
      tap(picker->field());
      tap(picker->field()->listPanel()->findChildren<CurrencyPopupRow*>()[6]);
    }
    picker->customField()->setText(QString::fromUtf8(cs.typed));
    QTest::keyClick(picker->customField(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(prefs->getString(kDefaultCurrencyKey), cs.stored) << cs.typed;
    EXPECT_EQ(picker->showsCustom(), cs.custom) << cs.typed;
    EXPECT_EQ(picker->field()->labelText().toStdString(), cs.label) << cs.typed;
    EXPECT_EQ(picker->field()->symbolText().toStdString(), cs.symbol) << cs.typed;
    if (cs.custom) {
      // The field shows the code as stored, USDC, and not as it was typed.
      EXPECT_EQ(picker->customField()->text().toStdString(), cs.stored);
    }
  }
  EXPECT_EQ(picker->customField()->maxLength(), 6);

  // A built-in row stores its code.
  tap(picker->field());
  tap(picker->field()->listPanel()->findChildren<CurrencyPopupRow*>()[4]);
  EXPECT_EQ(prefs->getString(kDefaultCurrencyKey), "BTC");
  EXPECT_EQ(picker->field()->symbolText(), "₿");
  EXPECT_NE(section->summary().indexOf(QStringLiteral("BTC")), -1);
}

// Shows that open screens follow a changed setting without being rebuilt by the test. The trade's
// value is keyed by the column id "t0", and the calendar is set to February 2026.
TEST_F(PreferencesSectionTest, AnOpenGridAndCalendarFollowTheSection) {
  addColumn("t0", "ENTRY_DATETIME", "datetime", 0);
  addTrade("t1", Json{{"t0", "2026-03-09T14:05:07Z"}}, 1);
  c().notifier(selectedMonthProvider).set(epochMsFromUtcFields({2026, 2, 10}));
  QWidget screens;
  screens.resize(1000, 700);
  auto* trades = new TradesScreen(c(), &screens);
  trades->resize(1000, 350);
  auto* calendar = new CalendarScreen(c(), &screens);
  calendar->setGeometry(0, 350, 1000, 350);
  screens.show();
  test::settle();
  // Builds the cell's text from the table's current context on each call, so a later call sees
  // changed settings without reading anything from the painted grid.
  auto cellText = [&] {
    const auto& list = c().read(displayTradesProvider);
    const auto columns = db->templateDao().getColumnsForTemplate("tpl");
    return grid::buildCellDisplay(*list.at(0), columns.at(0), trades->table()->body()->cellContext()).text.toStdString();
  };
  EXPECT_EQ(cellText(), "Mon Mar 9 14:05:07");
  EXPECT_EQ(calendar->header()->titleText().toStdString(), "February 2026");
  auto* month = qobject_cast<CalendarGrid*>(calendar->body());
  ASSERT_NE(month, nullptr);
  // 1 February 2026 is a Sunday: the last day of a week that starts on Monday, but the first of
  // one that starts on Sunday. The two layouts therefore differ.
  EXPECT_EQ(month->layout(), calendar::monthLayout(2026, 2, 1));

  open();
  tap(segment(section->weekStartRow(), "Sunday"));
  EXPECT_EQ(prefs->getInt(kCalDisplayFirstDayKey), 7);
  // The body is fetched again, in case the calendar replaced it when the setting changed.
  month = qobject_cast<CalendarGrid*>(calendar->body());
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->layout(), calendar::monthLayout(2026, 2, 7));
  tap(segment(section->dateFormatRow(), "YYYY.MM.DD"));
  tap(segment(section->timeFormatRow(), "12h"));
  c().notifier(dateTimeSettingsNotifierProvider).setDisplayTimezone("Asia/Tokyo");
  test::settle();
  // Tokyo is nine hours ahead: 14:05:07 UTC becomes 23:05:07 on the same day. The cell takes the
  // time format and zone but keeps its own date style, while the calendar title turns year first.
  EXPECT_EQ(cellText(), "Mon Mar 9 11:05:07 PM");
  EXPECT_EQ(calendar->header()->titleText().toStdString(), "2026 February");
  c().notifier(dateTimeSettingsNotifierProvider).setDisplayTimezone("Pacific/Pago_Pago");
  test::settle();
  // Pago Pago is eleven hours behind UTC, so 14:05:07 becomes 3:05:07 in the morning, still on 9
  // March.
  EXPECT_EQ(cellText(), "Mon Mar 9 3:05:07 AM");
  // Both screens go while the container is alive. If an assertion ends the test earlier, their
  // parent widget deletes them.
  delete trades;
  delete calendar;
}

}  // namespace
}  // namespace vp::state_tests
