/*
 * Drives the time, date-time and holding-time picker dialogs as live widgets, mostly through real
 * key presses and clicks. Each fixture owns one dialog and hands it a callback that records that
 * it was called and with what, so a test can tell a cancelled dialog from one that refused to
 * close. A typical test builds the fixture, types or switches between wheels and text entry, calls
 * submit(), and then checks the error texts, the value the dialog still holds and the recorded
 * result. Two tests instead open a dialog over a window with the show functions and run the event
 * loop while it closes.
 */
#include <gtest/gtest.h>

#include "support/sunday_first_settings.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "../kit_test_support.h"
#include "domain/utils/time_utils.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/digit_wheel.h"
#include "presentation/widgets/pickers/holding_time_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_picker_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "screens_dir.h"
#include "state/providers/calendar_display_settings_provider.h"

namespace vp {
namespace {

// Sends real key events instead of setting the text, so the field's own formatting and live check
// run on the way: typing 999999 ends as 99:99:99. Empty keys just leave the field blank.
void typeInto(PickerTextField* field, const QString& keys) {
  field->edit()->clear();
  QTest::keyClicks(field->edit(), keys);
}

// ---- time picker ----------------------------------------------------------------------

struct TimeDialogFixture {
  // The callback keeps a pointer to this fixture, so the fixture must stay where it was built.
  // closed and result are declared after dialog and initialised after it, so the dialog must not
  // call back from its constructor.
  TimeDialogFixture(TimeOfDayWithSeconds initial, bool use24)
      : dialog(initial, use24, [this](std::optional<TimeOfDayWithSeconds> t) {
          closed = true;
          result = t;
        }) {}
  TimePickerWithSecondsDialog dialog;
  // Needed beside result, because a cancelled dialog reports an empty optional, which looks the
  // same as never having been called.
  bool closed = false;
  std::optional<TimeOfDayWithSeconds> result;
};

// Hour 0 is written as 12 with AM on a twelve-hour clock. Confirming the untouched text must turn
// 12:15:00 AM back into hour 0, not 12.
TEST(TimePicker, TwelveHourClockOpensOnTheTwelveHourText) {
  TimeDialogFixture f({0, 15, 0}, false);
  EXPECT_TRUE(f.dialog.isTextEntry());
  EXPECT_EQ(f.dialog.field()->text(), QStringLiteral("12:15:00"));
  EXPECT_TRUE(f.dialog.isAm());
  f.dialog.submit();
  EXPECT_EQ(f.result, (TimeOfDayWithSeconds{0, 15, 0}));
}

// Two checks with different wording are covered: the live one that runs while typing, and the full
// reading on confirm, which replaces its message. Typing 130000 on the twelve-hour clock first
// shows the hour range, then "Invalid time" once submitted.
TEST(TimePicker, TypedTextsOnConfirm) {
  static const struct {
    bool use24;
    bool pm;
    // Digits only, since the field puts in the colons itself. A seventh digit is dropped, so
    // 2359599 reads as 23:59:59, and missing parts count as zero, so 7 reads as 07:00:00.
    const char* keys;
    const char* liveMessage;
    std::optional<TimeOfDayWithSeconds> result;
    const char* error;
  } cases[] = {
      {false, true, "120000", "", TimeOfDayWithSeconds{12, 0, 0}, ""},
      {false, false, "120000", "", TimeOfDayWithSeconds{0, 0, 0}, ""},
      {false, true, "130000", "Hour: 01–12", std::nullopt, "Invalid time"},
      {true, false, "240000", "Hour: 00–23", std::nullopt, "Invalid time"},
      {true, false, "7", "", TimeOfDayWithSeconds{7, 0, 0}, ""},
      {true, false, "0730", "", TimeOfDayWithSeconds{7, 30, 0}, ""},
      {true, false, "2359599", "", TimeOfDayWithSeconds{23, 59, 59}, ""},
      {true, false, "", "", std::nullopt, "Enter a time"},
  };
  for (const auto& c : cases) {
    TimeDialogFixture f({9, 0, 0}, c.use24);
    // Each dialog starts at 09:00, so this click alone moves the held time to 21:00, which the
    // last check of the loop relies on.
    if (c.pm) QTest::mouseClick(f.dialog.amPm()->pmButton(), Qt::LeftButton);
    typeInto(f.dialog.field(), QString::fromLatin1(c.keys));
    EXPECT_EQ(f.dialog.field()->error().toStdString(), c.liveMessage) << c.keys;
    f.dialog.submit();
    // A refused text must leave the dialog open with the callback not called.
    EXPECT_EQ(f.closed, c.result.has_value()) << c.keys;
    EXPECT_EQ(f.result, c.result) << c.keys;
    EXPECT_EQ(f.dialog.field()->error().toStdString(), c.error) << c.keys;
    // The bad text must not leak into the held time: it stays at 9:00, or at 21:00 after the PM
    // click.
    if (!c.result) {
      EXPECT_EQ(f.dialog.heldTime(), (TimeOfDayWithSeconds{c.pm ? 21 : 9, 0, 0})) << c.keys;
    }
  }
}

// Leaving text entry with something unreadable is not an error: the text is thrown away, its
// message goes with it, and the wheels take the last good time. Switching back writes the text
// afresh from that held time.
TEST(TimePicker, SwitchingDropsABadTextSilently) {
  TimeDialogFixture f({8, 20, 30}, true);
  typeInto(f.dialog.field(), QStringLiteral("999999"));
  EXPECT_EQ(f.dialog.field()->text(), QStringLiteral("99:99:99"));
  f.dialog.switchMode();
  EXPECT_FALSE(f.dialog.isTextEntry());
  EXPECT_EQ(f.dialog.field()->error(), QString());
  EXPECT_EQ(f.dialog.wheels()->hourWheel()->value(), 8);
  EXPECT_EQ(f.dialog.wheels()->secondWheel()->value(), 30);
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.field()->text(), QStringLiteral("08:20:30"));
}

TEST(TimePicker, WheelsAndAmPmMoveTheHeldTime) {
  // 13:05:09 stands as 1 with PM on the hour wheel. The eleven drags below carry it from 1 to 12
  // and must leave the 5 minutes and 9 seconds alone.
  TimeDialogFixture f({13, 5, 9}, false);
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.wheels()->hourWheel()->value(), 1);
  EXPECT_FALSE(f.dialog.isAm());
  // 12 on the hour wheel with PM is noon; AM then drops it to midnight.
  for (int i = 0; i < 11; ++i) f.dialog.wheels()->hourWheel()->dragUpdate(-13);
  EXPECT_EQ(f.dialog.heldTime().hour, 12);
  QTest::mouseClick(f.dialog.amPm()->amButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialog.heldTime().hour, 0);
  EXPECT_TRUE(f.dialog.isAm());
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.field()->text(), QStringLiteral("12:05:09"));
  f.dialog.submit();
  EXPECT_EQ(f.result, (TimeOfDayWithSeconds{0, 5, 9}));
}

// Goes through the three ways out of the layer in turn: the cancel button, a click beside the
// dialog, and OK. Each must report exactly once.
TEST(TimePicker, CancelAndOutsideClickGiveNothing) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  int calls = 0;
  // Starts with a value, so that finding it empty later proves the callback wrote to it.
  std::optional<TimeOfDayWithSeconds> got{TimeOfDayWithSeconds{1, 1, 1}};
  auto* layer = showTimePickerWithSeconds(&window, {10, 0, 0}, true, [&](auto t) { ++calls; got = t; });
  test::settle();
  auto* cancel = layer->findChild<SecondaryButton*>(QStringLiteral("cancelButton"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  test::settle();
  // Keeps the event loop running before counting, so a second report made while the layer closes
  // would show up as 2.
  QTest::qWait(300);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got.has_value());

  layer = showTimePickerWithSeconds(&window, {10, 0, 0}, true, [&](auto t) { ++calls; got = t; });
  test::settle();
  // The point near the corner belongs to the layer around the dialog. got is already empty from
  // the cancel above, so the count reaching 2 is what shows that this click reported.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(300);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(got.has_value());

  layer = showTimePickerWithSeconds(&window, {10, 0, 0}, true, [&](auto t) { ++calls; got = t; });
  test::settle();
  QTest::mouseClick(layer->findChild<PrimaryButton*>(QStringLiteral("okButton")), Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(got, (TimeOfDayWithSeconds{10, 0, 0}));
}

// ---- date and time picker --------------------------------------------------------------

struct DateTimeFixture {
  // Same recording as in the time fixture, but the result is an instant in epoch milliseconds, not
  // a time of day.
  DateTimeFixture(int64_t initial, DateTimePickerOptions options)
      : dialog(initial, options, [this](std::optional<int64_t> ms) {
          closed = true;
          result = ms;
        }) {}
  DateTimePickerDialog dialog;
  bool closed = false;
  std::optional<int64_t> result;
};

constexpr int64_t kJan15Ten = 1705312800000;  // 2024-01-15T10:00:00Z

// The instant is 10:00 UTC and Berlin is one hour ahead in January, so the dialog shows 11:00.
// Confirming has to convert back through the same zone and land on the very same millisecond.
TEST(DateTimePicker, BerlinShowsWallClockAndReturnsTheSameInstant) {
  DateTimeFixture f(kJan15Ten, {true, std::string("Europe/Berlin"), 1});
  EXPECT_EQ(f.dialog.selectedDate(), (CalendarDate{2024, 1, 15}));
  EXPECT_EQ(f.dialog.heldTime(), (TimeOfDayWithSeconds{11, 0, 0}));
  EXPECT_EQ(f.dialog.calendar()->firstDayOfWeek(), Qt::Monday);
  f.dialog.submit();
  EXPECT_EQ(f.result, kJan15Ten);

  // The callback only records, so the dialog can still be used after submit(). This picker opens
  // on the calendar and wheels, so the first switch leads to text entry, the reverse of the time
  // picker.
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.dateField()->text(), QStringLiteral("2024-01-15"));
  EXPECT_EQ(f.dialog.timeField()->text(), QStringLiteral("11:00:00"));

  // Taken while text entry is showing; the calendar page is grabbed only after switching back and
  // resizing.
  const QImage image = f.dialog.grab().toImage();
  f.dialog.switchMode();
  f.dialog.resize(f.dialog.sizeHint());
  EXPECT_TRUE(f.dialog.grab().toImage().save(test::screensDir() + QStringLiteral("/date_time_picker.png")));
  EXPECT_TRUE(image.save(test::screensDir() + QStringLiteral("/date_time_picker_text.png")));
}

// The chosen day is an accent pill, not a square block, and every digit that lines up
// (day grid, typed date and time) is in the tabular face.
TEST(DateTimePicker, ChosenDayIsAPillAndDigitsAreTabular) {
  DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), 1});
  f.dialog.resize(f.dialog.sizeHint());
  // The grid must be shown and laid out before its cell rectangles and pixels mean anything.
  f.dialog.show();
  test::settle();
  // This is the object name QCalendarWidget gives its inner table, which it does not expose
  // through its own interface.
  auto* grid = f.dialog.calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(qobject_cast<CalendarDayDelegate*>(grid->itemDelegate()), nullptr);
  EXPECT_EQ(grid->font().family(), tabularFontFamily());
  EXPECT_EQ(f.dialog.dateField()->edit()->font().family(), tabularFontFamily());
  EXPECT_EQ(f.dialog.timeField()->edit()->font().family(), tabularFontFamily());

  const QModelIndex chosen = grid->currentIndex();
  ASSERT_TRUE(chosen.isValid());
  // Makes sure the pixels below are sampled in the cell of the chosen day.
  EXPECT_EQ(chosen.data().toString(), QStringLiteral("15"));
  const QRect cell = grid->visualRect(chosen);
  // visualRect() answers in viewport coordinates, so the viewport is grabbed and not the whole
  // table, whose headers would shift the points.
  const QImage shot = grid->viewport()->grab().toImage();
  const QRectF pill = CalendarDayDelegate::pillFor(QRectF(cell));
  // Two pixels below the top edge is inside the fill but above the digits in the middle of the
  // cell.
  EXPECT_EQ(shot.pixelColor(QPoint(int(pill.center().x()), int(pill.top() + 2))).name(), QStringLiteral("#4d9c76"));
  // The pill's corners are round: its bounding box's corner shows the page behind.
  EXPECT_EQ(shot.pixelColor(QPoint(int(pill.left() + 1), int(pill.top() + 1))).name(), QStringLiteral("#131519"));
  // Equal widths are a property of this one face, so they are compared only when it is the family
  // in use. The narrow 11 and the wide 00 would differ in a proportional font.
  if (tabularFontFamily() == QStringLiteral("Geist Tabular")) {
    const QFontMetrics m(grid->font());
    EXPECT_EQ(m.horizontalAdvance(QStringLiteral("11")), m.horizontalAdvance(QStringLiteral("00")));
  }
}

TEST(DateTimePicker, NoZoneUsesTheMachineZone) {
  // This override is global, so it is set before the dialog is built and taken back at the end.
  // The checks in between are EXPECT, so a failing one still reaches the reset.
  setLocalZoneForTesting(findZone("America/New_York").zone);
  DateTimeFixture f(kJan15Ten, {true, std::nullopt, 1});
  // New York is five hours behind UTC in January: 10:00 becomes 5:00.
  EXPECT_EQ(f.dialog.heldTime(), (TimeOfDayWithSeconds{5, 0, 0}));
  f.dialog.submit();
  EXPECT_EQ(f.result, kJan15Ten);
  setLocalZoneForTesting(nullptr);
}

// Of the settings tried, only 7 gives Sunday; 6 and 0 fall back to Monday.
TEST(DateTimePicker, FirstWeekdayFollowsTheCalendarSetting) {
  static const struct {
    int setting;
    Qt::DayOfWeek first;
  } cases[] = {{1, Qt::Monday}, {7, Qt::Sunday}, {6, Qt::Monday}, {0, Qt::Monday}};
  for (const auto& c : cases) {
    DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), c.setting});
    EXPECT_EQ(f.dialog.calendar()->firstDayOfWeek(), c.first) << c.setting;
  }
  DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), 1});
  // The calendar ends on the first day of 2100, yet a typed date is accepted later in that year,
  // as 21000615 shows in the table of typed dates.
  EXPECT_EQ(f.dialog.calendar()->minimumDate(), QDate(2000, 1, 1));
  EXPECT_EQ(f.dialog.calendar()->maximumDate(), QDate(2100, 1, 1));
}

TEST(DateTimePicker, TwelveHourOpensOnTheAfternoon) {
  // Adds 3 h 5 min 9 s to 10:00, giving 13:05:09, which is 1 with PM.
  DateTimeFixture f(kJan15Ten + (3 * 3600 + 5 * 60 + 9) * 1000LL, {false, std::string("UTC"), 1});
  EXPECT_EQ(f.dialog.wheels()->hourWheel()->value(), 1);
  EXPECT_FALSE(f.dialog.isAm());
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.timeField()->text(), QStringLiteral("01:05:09"));
}

// A day past the end of its month rolls over instead of failing: 2024 has 29 February days, so
// 20240230 becomes 1 March. The seven digits of 2024051 are formatted as 2024-05-1, which is
// refused as incomplete.
TEST(DateTimePicker, TypedDatesOnConfirm) {
  static const struct {
    const char* keys;
    const char* error;
    std::optional<CalendarDate> date;
  } cases[] = {
      {"19991231", "Year: 2000–2100", std::nullopt},
      {"2024051", "Use YYYY-MM-DD format", std::nullopt},
      {"20240230", "", CalendarDate{2024, 3, 1}},
      {"", "Enter a date", std::nullopt},
      {"21000615", "", CalendarDate{2100, 6, 15}},
  };
  for (const auto& c : cases) {
    DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), 1});
    f.dialog.switchMode();
    typeInto(f.dialog.dateField(), QString::fromLatin1(c.keys));
    f.dialog.submit();
    EXPECT_EQ(f.dialog.dateField()->error().toStdString(), c.error) << c.keys;
    EXPECT_EQ(f.closed, c.date.has_value()) << c.keys;
    // A refused date leaves the dialog on the day it opened with.
    EXPECT_EQ(f.dialog.selectedDate(), c.date.value_or(CalendarDate{2024, 1, 15})) << c.keys;
  }
}

// Confirming reads the date first and stops there if it fails. The proof is that the time field
// keeps its live message; had it been read, 24:00:00 would have changed it to "Invalid time".
TEST(DateTimePicker, EmptyDateStopsBeforeTheTime) {
  DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), 1});
  f.dialog.switchMode();
  typeInto(f.dialog.timeField(), QStringLiteral("240000"));
  EXPECT_EQ(f.dialog.timeField()->error(), QStringLiteral("Hour: 00–23"));
  typeInto(f.dialog.dateField(), QString());
  f.dialog.submit();
  EXPECT_EQ(f.dialog.dateField()->error(), QStringLiteral("Enter a date"));
  EXPECT_EQ(f.dialog.timeField()->error(), QStringLiteral("Hour: 00–23"));  // not read
  // With both fields readable the same dialog can still be confirmed, so the failed attempt left
  // nothing blocking behind.
  typeInto(f.dialog.dateField(), QStringLiteral("20240201"));
  typeInto(f.dialog.timeField(), QStringLiteral("083000"));
  f.dialog.submit();
  ASSERT_TRUE(f.closed);
  EXPECT_EQ(f.result, epochMsFromUtcFields({2024, 2, 1, 8, 30, 0}));
}

// 1999 is before the accepted years, so switching drops the text and its message, and both the
// held date and the calendar stay on 15 January.
TEST(DateTimePicker, LeavingTextEntryWithABadDateKeepsThePreviousOne) {
  DateTimeFixture f(kJan15Ten, {true, std::string("UTC"), 1});
  f.dialog.switchMode();
  typeInto(f.dialog.dateField(), QStringLiteral("19990101"));
  f.dialog.switchMode();
  EXPECT_EQ(f.dialog.selectedDate(), (CalendarDate{2024, 1, 15}));
  EXPECT_EQ(f.dialog.dateField()->error(), QString());
  EXPECT_EQ(f.dialog.calendar()->selectedDate(), QDate(2024, 1, 15));
}

// On 31 March Berlin jumps from 02:00 to 03:00, so 02:30 is pushed on to 03:30 summer time, 01:30
// UTC. On 27 October 02:30 comes first at UTC+2 and again at UTC+1; the first one, 00:30 UTC, is
// taken.
TEST(DateTimePicker, DaylightSavingGapMovesForwardAndFoldTakesTheEarlier) {
  static const struct {
    // Date digits, a space, then time digits; the loop splits them at the space.
    const char* keys;
    const char* iso;
  } cases[] = {
      {"20240331 023000", "2024-03-31T01:30:00.000Z"},  // 02:30 does not exist in Berlin
      {"20241027 023000", "2024-10-27T00:30:00.000Z"},  // 02:30 happens twice
  };
  for (const auto& c : cases) {
    DateTimeFixture f(kJan15Ten, {true, std::string("Europe/Berlin"), 1});
    f.dialog.switchMode();
    const QString keys = QString::fromLatin1(c.keys);
    typeInto(f.dialog.dateField(), keys.section(QLatin1Char(' '), 0, 0));
    typeInto(f.dialog.timeField(), keys.section(QLatin1Char(' '), 1, 1));
    f.dialog.submit();
    // Has to be an ASSERT, as the next line dereferences the result.
    ASSERT_TRUE(f.result) << c.keys;
    EXPECT_EQ(isoUtcMs(*f.result), c.iso) << c.keys;
  }
}

// This overload gets no weekday argument and must find it in the container, whose settings are
// overridden here to start on Sunday.
TEST(DateTimePicker, ProviderOverloadReadsTheFirstWeekday) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  state::ProviderContainer container(
      {test::sundayFirstCalendarSettings()});
  auto* layer = showDateTimePickerDialog(&window, container, kJan15Ten, true, std::string("UTC"), {});
  test::settle();
  auto* dialog = layer->findChild<DateTimePickerDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->calendar()->firstDayOfWeek(), Qt::Sunday);
  // Closed and given time to go away while the window and the container it was opened with are
  // still alive.
  dialog->cancel();
  QTest::qWait(300);
}

// ---- holding time -----------------------------------------------------------------------

struct HoldingFixture {
  HoldingFixture(const std::string& text, std::optional<std::chrono::seconds> suggested)
      : dialog(text, suggested, [this](std::optional<HoldingTimeResult> r) {
          closed = true;
          result = r;
        }) {}
  // Reads the five fields in the order weeks, days, hours, minutes, seconds, which the tables
  // below share.
  QStringList texts() const {
    QStringList out;
    for (int i = 0; i < 5; ++i) out << dialog.field(HoldingTimeDialog::Unit(i))->text();
    return out;
  }
  HoldingTimeDialog dialog;
  bool closed = false;
  // Two levels of empty: no result at all means cancelled, while a result without text means
  // confirmed with nothing entered.
  std::optional<HoldingTimeResult> result;
};

// The text wins over the suggestion: 1h with 99 seconds suggested shows one hour. Zero parts stay
// blank, unreadable text leaves everything blank, and a month counts as 30 days, so 1mo 5d is 35
// days and shows as 5 weeks.
TEST(HoldingTimeDialog, OpensFromTextOrSuggestion) {
  using namespace std::chrono;
  static const struct {
    const char* text;
    std::optional<seconds> suggested;
    QStringList fields;
  } cases[] = {
      {"2d 4h 5m", std::nullopt, {"", "2", "4", "5", ""}},
      {"", hours(3) + minutes(20), {"", "", "3", "20", ""}},
      {"soon", std::nullopt, {"", "", "", "", ""}},
      {"", seconds(0), {"", "", "", "", ""}},
      {"1mo 5d", std::nullopt, {"5", "", "", "", ""}},
      {"100w", std::nullopt, {"100", "", "", "", ""}},
      {"1h", seconds(99), {"", "", "1", "", ""}},
  };
  for (const auto& c : cases) {
    HoldingFixture f(c.text, c.suggested);
    EXPECT_EQ(f.texts(), c.fields) << c.text;
  }
}

// The fields are summed and written anew, so 90 minutes becomes 1h 30m and 5 weeks becomes 1mo 5d.
// The 45 seconds in the first row disappear, as the text keeps the two largest parts. All blank or
// all zero confirms without a text.
TEST(HoldingTimeDialog, ResultsOfTheFields) {
  static const struct {
    QStringList fields;
    std::optional<std::string> text;
  } cases[] = {
      {{"", "", "1", "30", "45"}, "1h 30m"},
      {{"5", "", "", "", ""}, "1mo 5d"},
      {{"", "", "", "90", ""}, "1h 30m"},
      {{"", "", "", "", ""}, std::nullopt},
      {{"0", "0", "", "0", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    HoldingFixture f("", std::nullopt);
    for (int i = 0; i < 5; ++i) f.dialog.field(HoldingTimeDialog::Unit(i))->setText(c.fields[i]);
    f.dialog.submit();
    ASSERT_TRUE(f.result) << c.fields.join(',').toStdString();
    EXPECT_EQ(f.result->text, c.text) << c.fields.join(',').toStdString();
  }
}

TEST(HoldingTimeDialog, FieldsTakeFourDigitsAndKeysConfirmOrCancel) {
  HoldingFixture f("", std::nullopt);
  auto* weeks = f.dialog.field(HoldingTimeDialog::weeks);
  // The letter and signs are filtered out, leaving 12345, and the fifth digit no longer fits.
  QTest::keyClicks(weeks, QStringLiteral("12a-3+45"));
  EXPECT_EQ(weeks->text(), QStringLiteral("1234"));
  QTest::keyClick(weeks, Qt::Key_Return);
  ASSERT_TRUE(f.result);
  // 1234 weeks are 8638 days: 23 years of 365 days leave 243, which is 8 months of 30 days. The
  // last 3 days are dropped as a third part.
  EXPECT_EQ(f.result->text, std::optional<std::string>("23y 8mo"));

  HoldingFixture g("1h", std::nullopt);
  // Escape reports an empty result even though the field holds a valid hour.
  QTest::keyClick(g.dialog.field(HoldingTimeDialog::hours), Qt::Key_Escape);
  EXPECT_TRUE(g.closed);
  EXPECT_FALSE(g.result.has_value());
}

}  // namespace
}  // namespace vp
