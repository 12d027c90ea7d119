/*
 * Checks the boolean, date, time, date-time and duration cell editors, then the calendar and
 * hour-minute pickers by themselves. The boolean editor works through a popup on an overlay layer;
 * the others open a dialog in the window, which a test finds by type, fills in and submits. The
 * outcome is read from a log of callbacks, mostly as exact stored strings. Where a result depends
 * on the zone or on the current time, the test pins both first, because they are process-wide
 * settings, and clears them at its end.
 */
#include <gtest/gtest.h>

#include "support/sunday_first_settings.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "domain/utils/time_utils.h"
#include "editor_test_support.h"
#include "presentation/screens/trades/widgets/cell_editors/boolean_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/screens/trades/widgets/cell_editors/date_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/date_time_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/duration_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/time_cell_editor.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/digit_wheel.h"
#include "presentation/widgets/pickers/holding_time_dialog.h"
#include "presentation/widgets/pickers/hour_minute_picker.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_picker_dialog.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {
namespace {

using test::CallLog;
using test::EditorWindow;

// At this moment it is 08:00 in New York and 21:00 in Tokyo, so today is 1 May in both zones and
// in UTC.
constexpr int64_t kMay1Noon = 1714564800000;  // 2024-05-01T12:00:00Z

// Pins the machine's zone and the clock for one test.
struct PinnedTime {
  // Changes process-wide state, and the clock stands still at now. Do not nest two of these: the
  // inner one's destructor removes the overrides altogether and does not bring back the outer
  // one's.
  PinnedTime(const char* zone, int64_t now) {
    setLocalZoneForTesting(findZone(zone).zone);
    setClockForTesting([now] { return now; });
  }
  // Runs on an early return from a failed ASSERT too, so a failing test does not leave its zone
  // and clock to the next one.
  ~PinnedTime() {
    setLocalZoneForTesting(nullptr);
    setClockForTesting({});
  }
};

// Gives no value a text of its own, so the log can tell a committed null from a committed false.
std::string boolText(std::optional<bool> v) { return v ? (*v ? "true" : "false") : "null"; }

// ---- boolean --------------------------------------------------------------------------------

struct BooleanFixture {
  // The callbacks capture this, so the fixture must stay where it was built. The cell is 80 wide
  // by default, narrower than the popup.
  explicit BooleanFixture(std::optional<bool> initial, QRect cell = QRect(50, 100, 80, 24)) {
    editor = w.place(new BooleanCellEditor(initial, [this](std::optional<bool> v) { log.add("commit:" + boolText(v)); },
                                           [this] { log.add("cancel"); }),
                     cell);
  }
  EditorWindow w;
  CallLog log;
  BooleanCellEditor* editor;
};

// Tries the nine pairs of starting value and clicked row. A click on the row of the current value
// still commits, so picking what is already there is not a cancel.
TEST(BooleanCellEditor, RowsMarkTheValueAndCommitTheirOwn) {
  static const struct {
    std::optional<bool> initial;
    int marked;
  } cases[] = {{true, 0}, {false, 1}, {std::nullopt, 2}};
  // In row order: true, false, then no value.
  const char* picked[] = {"commit:true", "commit:false", "commit:null"};
  for (const auto& c : cases) {
    for (int row = 0; row < 3; ++row) {
      BooleanFixture f(c.initial);
      ASSERT_NE(f.editor->popup(), nullptr);
      const auto rows = f.editor->optionRows();
      ASSERT_EQ(rows.size(), 3);
      QTest::mouseClick(rows[row], Qt::LeftButton);
      test::settle();
      EXPECT_EQ(f.log.joined(), picked[row]);
      // The commit has closed the popup, while the editor is still there to be asked.
      EXPECT_EQ(f.editor->popup(), nullptr);
    }
  }
  BooleanFixture f(std::nullopt);
  // Three rows of 24 make the 72, and the width stays at 120 although the cell is just 80 wide.
  EXPECT_EQ(f.editor->popup()->panel()->size(), QSize(120, 72));
  test::saveScreen(f.w.window, "boolean_popup.png");
}

TEST(BooleanCellEditor, EscapeAndOutsideClicksCancelAndKeysPassOn) {
  BooleanFixture f(true);
  EXPECT_TRUE(f.editor->hasFocus());
  // Watches the window, which a key reaches when the editor has not accepted it. Returning false
  // lets the event continue as usual.
  struct Recorder : QObject {
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
      return false;
    }
  } recorder;
  f.w.window.installEventFilter(&recorder);
  QTest::keyClick(f.editor, Qt::Key_Return);
  QTest::keyClick(f.editor, Qt::Key_Y);
  EXPECT_EQ(f.log.joined(), "");
  QTest::keyClick(f.editor, Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(f.log.joined(), "cancel");
  // Escape is in the list too: the editor reports the cancel but still passes the key on. Return
  // and Y mean nothing to it.
  EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Y, Qt::Key_Escape}));

  BooleanFixture g(false);
  // The point lies on the editor's own cell. The layer covers that as well, so the click counts as
  // outside and cancels.
  test::clickLayer(g.editor->popup()->layer(), g.editor->mapTo(&g.w.window, QPoint(4, 4)));
  EXPECT_EQ(g.log.joined(), "cancel");
}

// The popup needs 72 pixels. At top 500 there are 600 - 500 - 24 = 76 below, so it opens downward;
// at 530 there are 46, so it opens upward. Later steps move the cell and expect the direction
// chosen at the start to hold.
TEST(BooleanCellEditor, OpensAboveNearTheBottomAndKeepsItsDirectionWhileScrolling) {
  static const struct {
    int cellTop;
    bool upward;
  } cases[] = {{100, false}, {500, false}, {530, true}, {570, true}};
  for (const auto& c : cases) {
    EditorWindow w(800, 600);
    auto* scroll = new QScrollArea(&w.window);
    scroll->setGeometry(0, 0, 400, 600);
    // The scroll area takes ownership of the body, so it is created without a parent.
    auto* body = new QWidget;
    body->resize(380, 2000);
    scroll->setWidget(body);
    scroll->show();
    CallLog log;
    // The editor is a child of the scrolled body so that it moves with it. EditorWindow::place()
    // would make it a child of the window, and scrolling would then leave it in place.
    auto* editor = new BooleanCellEditor(true, [&](std::optional<bool>) { log.add("commit"); },
                                         [&] { log.add("cancel"); }, body);
    editor->setGeometry(50, c.cellTop, 80, 24);
    editor->show();
    test::settle();
    test::settle();
    ASSERT_NE(editor->popup(), nullptr);
    EXPECT_EQ(editor->opensUpward(), c.upward) << c.cellTop;
    // Compares both boxes in window coordinates, taking the editor's position anew at each call.
    // QRect::bottom() is the last row inside the box, so touching boxes differ by one, hence the +
    // 1.
    auto placedAgainstEditor = [&] {
      const QRect box(editor->mapTo(&w.window, QPoint(0, 0)), editor->size());
      const QRect panel = editor->popup()->panel()->geometry();
      EXPECT_EQ(panel.left(), box.left());
      if (c.upward) EXPECT_EQ(panel.bottom() + 1, box.top()) << c.cellTop;
      else EXPECT_EQ(panel.top(), box.bottom() + 1) << c.cellTop;
    };
    placedAgainstEditor();
    // Brings the cell to about 10 pixels from the top. An upward popup then has no room above, yet
    // it must stay there and not flip.
    scroll->verticalScrollBar()->setValue(c.cellTop - 10);  // the cell moves to the top
    test::settle();
    EXPECT_EQ(editor->opensUpward(), c.upward) << c.cellTop;
    EXPECT_TRUE(editor->popup()->isShowing());
    placedAgainstEditor();
    // Puts the cell about 200 pixels above the view. The popup hides but the edit is not ended, so
    // scrolling back below shows it again.
    scroll->verticalScrollBar()->setValue(c.cellTop + 200);  // scrolled out of view
    test::settle();
    EXPECT_FALSE(editor->popup()->isShowing()) << c.cellTop;
    scroll->verticalScrollBar()->setValue(c.cellTop - 10);
    w.window.resize(700, 500);  // a resize keeps it in place too
    test::settle();
    EXPECT_TRUE(editor->popup()->isShowing());
    placedAgainstEditor();
    // Hiding, scrolling and resizing are not reported as the end of the edit.
    EXPECT_EQ(log.joined(), "");
  }
}

// ---- dialog editors --------------------------------------------------------------------------

struct SettingsContainer {
  // Replaces the date-time settings and the calendar settings with fixed ones, so that a test does
  // not depend on what is stored. Called without an argument it takes the default
  // DateTimeSettings.
  explicit SettingsContainer(DateTimeSettings settings = {})
      : container({state::dateTimeSettingsProvider.overrideWithValue(settings),
                   test::sundayFirstCalendarSettings()}) {}
  state::ProviderContainer container;
};

// Settles before searching, because the dialog need not be there as soon as the editor is shown.
// Gives null if no dialog of that type is under the window, so callers assert on the result.
template <class Dialog>
Dialog* openDialog(EditorWindow& w) {
  test::settle();
  return w.window.findChild<Dialog*>();
}

// The dialog opens on the UTC date of the stored moment: 22:30 at -05:00 is 03:30 UTC on the next
// day, hence 2 May, and 03:00 at +09:00 is 18:00 UTC on the day before, hence 30 April. Text that
// is no date, empty text and no value open on today, and dates outside the picker's range open on
// its nearer end.
TEST(DateCellEditor, StoredDatesOpenAndPickedDatesStoreMidnightUtc) {
  static const struct {
    std::optional<std::string> stored;
    CalendarDate opens;
  } cases[] = {
      {std::string("2024-05-01T00:00:00.000Z"), {2024, 5, 1}},
      {std::string("2024-05-01"), {2024, 5, 1}},
      {std::string("20240501T220000"), {2024, 5, 1}},
      {std::string("2024-05-01T22:30:00-05:00"), {2024, 5, 2}},
      {std::string("2024-05-01T03:00:00+09:00"), {2024, 4, 30}},
      {std::string("soon"), {2024, 5, 1}},  // today, local
      {std::string(""), {2024, 5, 1}},
      {std::nullopt, {2024, 5, 1}},
      {std::string("1999-12-31T00:00:00.000Z"), {2000, 1, 1}},  // the picker's nearest end
      {std::string("2150-06-01T00:00:00.000Z"), {2100, 1, 1}},
  };
  // One zone lies west of UTC and one east, so a conversion through local time would show up as a
  // shifted day in one of them.
  for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
    PinnedTime pinned(zone, kMay1Noon);
    for (const auto& c : cases) {
      EditorWindow w;
      SettingsContainer s;
      CallLog log;
      w.place(new DateCellEditor(s.container, c.stored, [&](std::string v) { log.add("commit:" + v); },
                                 [&] { log.add("cancel"); }));
      auto* dialog = openDialog<CalendarDatePickerDialog>(w);
      ASSERT_NE(dialog, nullptr);
      const std::string name = std::string(zone) + " " + c.stored.value_or("(none)");
      EXPECT_EQ(dialog->selectedDate(), c.opens) << name;
      EXPECT_EQ(dialog->calendar()->firstDayOfWeek(), Qt::Sunday);
      EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(2000, 1, 1));
      EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2100, 1, 1));
      QTest::mouseClick(dialog->calendar(), Qt::LeftButton);  // focus inside the dialog
      dialog->calendar()->setSelectedDate(QDate(2024, 5, 3));
      dialog->submit();
      test::settle();
      // The picked day is stored as midnight UTC whatever the zone. Local midnight on 3 May would
      // be 04:00 UTC in New York, and 15:00 UTC on 2 May in Tokyo.
      EXPECT_EQ(log.joined(), "commit:2024-05-03T00:00:00.000Z") << name;
    }
  }
}

// Hour and minute are limited separately, so "25:70" opens as 23:59. A stored UTC moment shows its
// clock fields as they are written, 08:15:20, without a change to the local zone.
TEST(TimeCellEditor, StoredTimesOpenAndPickedTimesStoreUtcFieldsOnTodaysUtcDate) {
  static const struct {
    std::optional<std::string> stored;
    TimeOfDayWithSeconds opens;
  } cases[] = {
      {std::string("14:30"), {14, 30, 0}},
      {std::string("25:70"), {23, 59, 0}},
      {std::string("2024-03-09T08:15:20.000Z"), {8, 15, 20}},
      {std::nullopt, {}},  // now, local
  };
  for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
    PinnedTime pinned(zone, kMay1Noon);
    // What the dialog should show for a cell without a value: 08:00 in New York and 21:00 in
    // Tokyo.
    const DateTimeFields local = fieldsAt(kMay1Noon, localZone());
    for (const auto& c : cases) {
      EditorWindow w;
      SettingsContainer s;
      CallLog log;
      w.place(new TimeCellEditor(s.container, c.stored, [&](std::string v) { log.add("commit:" + v); },
                                 [&] { log.add("cancel"); }));
      auto* dialog = openDialog<TimePickerWithSecondsDialog>(w);
      ASSERT_NE(dialog, nullptr);
      // The row without a stored value has no fixed answer in the table, so the pinned local time
      // takes its place.
      const TimeOfDayWithSeconds expected =
          c.stored ? c.opens : TimeOfDayWithSeconds{local.hour, local.minute, local.second};
      EXPECT_EQ(dialog->heldTime(), expected) << zone << " " << c.stored.value_or("(none)");
      // Emptied first so that the new digits do not join the old time. The six digits are read as
      // 09:05:07.
      dialog->field()->edit()->clear();
      QTest::keyClicks(dialog->field()->edit(), QStringLiteral("090507"));
      dialog->submit();
      test::settle();
      // The typed clock is stored as UTC fields without conversion, on today's UTC date. For the
      // value stored on 9 March this means that the old date is not kept.
      EXPECT_EQ(log.joined(), "commit:2024-05-01T09:05:07.000Z") << zone;
    }
  }
}

TEST(TimeCellEditor, TwelveHourClockExactlyWhenTheFormatResolvesToIt) {
  static const struct {
    TimeFormatPreference preference;
    bool twelveHour;
  } cases[] = {{TimeFormatPreference::twelveHour, true}, {TimeFormatPreference::twentyFourHour, false}};
  for (const auto& c : cases) {
    EditorWindow w;
    DateTimeSettings settings;
    settings.timeFormat = c.preference;
    SettingsContainer s(settings);
    EXPECT_EQ(!uses24HourClock(s.container), c.twelveHour);
    CallLog log;
    w.place(new TimeCellEditor(s.container, std::string("13:00"), [&](std::string) {}, [&] {}));
    auto* dialog = openDialog<TimePickerWithSecondsDialog>(w);
    ASSERT_NE(dialog, nullptr);
    // The AM/PM control exists on the twelve-hour clock alone, so a null pointer is the sign of
    // the 24-hour one.
    EXPECT_EQ(dialog->amPm() != nullptr, c.twelveHour);
    dialog->cancel();
    test::settle();
  }
  // "auto" follows the formatter's own resolution.
  SettingsContainer automatic;
  // No fixed answer is written down for the default setting; both sides are read from the same
  // container and have to agree.
  EXPECT_EQ(uses24HourClock(automatic.container),
            automatic.container.read(state::dateTimeFormatterProvider).timeFormat() ==
                ResolvedTimeFormat::twentyFourHour);
}

// Opening turns the stored moment into the display zone's clock, and submitting turns it back:
// 14:00 UTC shows as 10:00 in New York and returns as 14:00 UTC. In Tokyo 10:00 is 01:00 UTC.
TEST(DateTimeCellEditor, WallClockOfTheDisplayZoneIsStoredInUtc) {
  // Checked against Python's zoneinfo: 10:00 on 1 May 2024 in New York is 14:00 UTC.
  static const struct {
    const char* displayZone;
    std::optional<std::string> stored;
    CalendarDate opensOn;
    TimeOfDayWithSeconds opensAt;
    const char* typedDate;
    const char* typedTime;
    const char* committed;
  } cases[] = {
      {"America/New_York", std::string("2024-05-01T14:00:00.000Z"), {2024, 5, 1}, {10, 0, 0}, nullptr, nullptr,
       "commit:2024-05-01T14:00:00.000Z"},
      {"America/New_York", std::string("garbage"), {2024, 5, 1}, {8, 0, 0}, "20240501", "100000",
       "commit:2024-05-01T14:00:00.000Z"},
      {"Asia/Tokyo", std::string("2024-05-01T10:00:00"), {2024, 5, 1}, {10, 0, 0}, nullptr, nullptr,
       "commit:2024-05-01T01:00:00.000Z"},  // no zone: the machine's (Tokyo)
      {"auto", std::string("2024-05-01T01:00:00.000Z"), {2024, 5, 1}, {10, 0, 0}, nullptr, nullptr,
       "commit:2024-05-01T01:00:00.000Z"},
  };
  // The machine is in Tokyo, so the New York rows show that the display zone decides and not the
  // machine's. With "auto" the machine's zone is used, and 01:00 UTC opens at 10:00.
  PinnedTime pinned("Asia/Tokyo", kMay1Noon);
  for (const auto& c : cases) {
    EditorWindow w;
    DateTimeSettings settings;
    settings.displayTimezone = c.displayZone;
    // Fixes the 24-hour clock, so the typed digits need no choice of AM or PM.
    settings.timeFormat = TimeFormatPreference::twentyFourHour;
    SettingsContainer s(settings);
    CallLog log;
    w.place(new DateTimeCellEditor(s.container, c.stored, [&](std::string v) { log.add("commit:" + v); },
                                   [&] { log.add("cancel"); }));
    auto* dialog = openDialog<DateTimePickerDialog>(w);
    ASSERT_NE(dialog, nullptr);
    const std::string name = std::string(c.displayZone) + " " + c.stored.value_or("");
    // Without typed text the dialog is submitted just as it opened, which checks the way there and
    // back. With typed text both fields are replaced first.
    if (!c.typedDate) {
      EXPECT_EQ(dialog->selectedDate(), c.opensOn) << name;
      EXPECT_EQ(dialog->heldTime(), c.opensAt) << name;
    } else {
      // Goes over to text entry. Both fields are cleared before typing, so the digits do not mix
      // with what the dialog put there.
      dialog->switchMode();
      dialog->dateField()->edit()->clear();
      QTest::keyClicks(dialog->dateField()->edit(), QString::fromLatin1(c.typedDate));
      dialog->timeField()->edit()->clear();
      QTest::keyClicks(dialog->timeField()->edit(), QString::fromLatin1(c.typedTime));
    }
    dialog->submit();
    test::settle();
    EXPECT_EQ(log.joined(), c.committed) << name;
  }
}

// "soon" cannot be read as a duration, so the dialog falls back on the computed 3 hours 20
// minutes. Readable text, as in the second half, comes back unchanged when submitted without an
// edit.
TEST(DurationCellEditor, OpensFromTheComputedTimeAndClearedGivesNone) {
  EditorWindow w;
  CallLog log;
  w.place(new DurationCellEditor("soon", std::chrono::hours(3) + std::chrono::minutes(20),
                                 [&](std::optional<std::string> v) { log.add("commit:" + v.value_or("null")); },
                                 [&] { log.add("cancel"); }));
  auto* dialog = openDialog<HoldingTimeDialog>(w);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field(HoldingTimeDialog::hours)->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog->field(HoldingTimeDialog::minutes)->text(), QStringLiteral("20"));
  // Empties the five unit fields. With nothing in any of them the result is no value, logged as
  // null, and not a duration of zero.
  for (int unit = 0; unit < 5; ++unit) dialog->field(HoldingTimeDialog::Unit(unit))->clear();
  dialog->submit();
  test::settle();
  EXPECT_EQ(log.joined(), "commit:null");

  EditorWindow w2;
  CallLog log2;
  w2.place(new DurationCellEditor("2d 4h 5m", std::nullopt,
                                  [&](std::optional<std::string> v) { log2.add("commit:" + v.value_or("null")); },
                                  [&] { log2.add("cancel"); }));
  auto* second = openDialog<HoldingTimeDialog>(w2);
  ASSERT_NE(second, nullptr);
  second->submit();
  test::settle();
  EXPECT_EQ(log2.joined(), "commit:2d 4h 5m");
}

// Takes each dialog editor through three endings: the cancel button (path 0), a click outside
// (path 1) and removal of the editor (path 2). The first two must report one cancel, the last one
// nothing.
TEST(DialogCellEditors, CancelAndRemovalWhileOpen) {
  PinnedTime pinned("America/New_York", kMay1Noon);
  using Make = std::function<DialogCellEditor*(state::ProviderContainer&, CallLog&)>;
  // The makers share one signature so that a single loop can run them; the duration editor does
  // not use the container.
  const std::vector<std::pair<const char*, Make>> editors = {
      {"date",
       [](state::ProviderContainer& c, CallLog& log) {
         return new DateCellEditor(c, std::nullopt, [&log](std::string v) { log.add("commit:" + v); },
                                   [&log] { log.add("cancel"); });
       }},
      {"time",
       [](state::ProviderContainer& c, CallLog& log) {
         return new TimeCellEditor(c, std::nullopt, [&log](std::string v) { log.add("commit:" + v); },
                                   [&log] { log.add("cancel"); });
       }},
      {"date-time",
       [](state::ProviderContainer& c, CallLog& log) {
         return new DateTimeCellEditor(c, std::nullopt, [&log](std::string v) { log.add("commit:" + v); },
                                       [&log] { log.add("cancel"); });
       }},
      {"duration",
       [](state::ProviderContainer&, CallLog& log) {
         return new DurationCellEditor("", std::nullopt, [&log](std::optional<std::string>) { log.add("commit"); },
                                       [&log] { log.add("cancel"); });
       }},
  };
  for (const auto& [name, make] : editors) {
    for (int path = 0; path < 3; ++path) {
      EditorWindow w;
      SettingsContainer s;
      CallLog log;
      DialogCellEditor* editor = w.place(make(s.container, log));
      test::settle();
      auto* layer = qobject_cast<OverlayLayer*>(editor->dialogLayer());
      ASSERT_NE(layer, nullptr) << name;
      // The layer may be destroyed while the test waits. The QPointer then turns null, and the
      // final check tests that before it asks whether the layer is visible.
      QPointer<QWidget> guard(layer);
      if (path == 0) {
        QTest::mouseClick(layer->findChild<SecondaryButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
      } else if (path == 1) {
        test::clickLayer(layer, QPoint(3, 3));  // all four dialogs close on a click outside
      } else {
        delete editor;  // removed while open: the dialog goes, nothing is reported
      }
      test::settle();
      // Leaves a little more time for a late second report, which would show as "cancel | cancel".
      QTest::qWait(20);
      EXPECT_EQ(log.joined(), path == 2 ? "" : "cancel") << name << " " << path;
      EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << name << " " << path;
    }
  }
}

// ---- the two pickers -------------------------------------------------------------------------

TEST(CalendarDatePicker, RangeKeysAndLook) {
  // Dates outside the range go to the nearer end. 30 February does not exist, so it has no nearer
  // end and opens on the first allowed day, 1 January 2000.
  static const struct {
    CalendarDate initial;
    CalendarDate opens;
  } cases[] = {{{2024, 5, 1}, {2024, 5, 1}}, {{1999, 12, 31}, {2000, 1, 1}}, {{2150, 1, 1}, {2100, 1, 1}},
               {{2024, 2, 30}, {2000, 1, 1}}};
  for (const auto& c : cases) {
    // Starts with a date that no case expects, so a callback that did not run cannot pass for a
    // correct result.
    std::optional<CalendarDate> result{CalendarDate{1, 1, 1}};
    bool closed = false;
    CalendarDatePickerDialog dialog(c.initial, {}, [&](std::optional<CalendarDate> d) {
      closed = true;
      result = d;
    });
    EXPECT_EQ(dialog.selectedDate(), c.opens);
    EXPECT_EQ(dialog.calendar()->selectedDate(), QDate(c.opens.year, c.opens.month, c.opens.day));
    // Sent to the dialog itself, which has not been shown. Return accepts the opening date without
    // a click.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, c.opens);
  }
  // Holds a value beforehand, so that finding it empty after Escape proves that the callback ran
  // with no date.
  std::optional<CalendarDate> result{CalendarDate{1, 1, 1}};
  CalendarDatePickerDialog dialog({2024, 5, 1}, {}, [&](std::optional<CalendarDate> d) { result = d; });
  EXPECT_EQ(dialog.headline(), QStringLiteral("Wed, May 1, 2024"));
  QTest::mouseClick(dialog.calendar(), Qt::LeftButton);
  // The headline has to follow a change made in the calendar, not just the date given at the
  // start.
  dialog.calendar()->setSelectedDate(QDate(2024, 5, 3));
  EXPECT_EQ(dialog.headline(), QStringLiteral("Fri, May 3, 2024"));
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(result.has_value());
  // The dialog was not shown or laid out in a window, so it gets its preferred size before the
  // picture is taken.
  dialog.resize(dialog.sizeHint());
  EXPECT_TRUE(dialog.grab().save(test::screensDir() + QStringLiteral("/calendar_date_picker.png")));
}

// A drag of 13 is enough for one step, and a negative distance raises the value: hour 9 becomes 10
// and minute 30 becomes 29.
TEST(HourMinutePicker, WheelsOnBothClocks) {
  std::optional<TimeOfDay> result;
  HourMinutePickerDialog day({9, 30}, true, [&](std::optional<TimeOfDay> t) { result = t; });
  EXPECT_EQ(day.hourWheel()->value(), 9);
  EXPECT_EQ(day.amPm(), nullptr);
  day.hourWheel()->dragUpdate(-13);  // one step up
  day.minuteWheel()->dragUpdate(13);  // one step down
  QTest::keyClick(&day, Qt::Key_Return);
  EXPECT_EQ(result, (TimeOfDay{10, 29}));
  day.resize(day.sizeHint());
  EXPECT_TRUE(day.grab().save(test::screensDir() + QStringLiteral("/hour_minute_picker.png")));

  HourMinutePickerDialog evening({23, 59}, false, [&](std::optional<TimeOfDay> t) { result = t; });
  ASSERT_NE(evening.amPm(), nullptr);
  // On the twelve-hour clock 23 shows as 11 with PM chosen. Switching to AM keeps the wheels as
  // they are, so 23:59 turns into 11:59.
  EXPECT_EQ(evening.hourWheel()->value(), 11);
  EXPECT_FALSE(evening.amPm()->isAm());
  QTest::mouseClick(evening.amPm()->amButton(), Qt::LeftButton);
  EXPECT_EQ(evening.heldTime(), (TimeOfDay{11, 59}));
  evening.resize(evening.sizeHint());
  EXPECT_TRUE(evening.grab().save(test::screensDir() + QStringLiteral("/hour_minute_picker_12h.png")));
  QTest::keyClick(&evening, Qt::Key_Escape);
  // The result still held 10:29 from the first dialog, so its being empty shows that Escape
  // reported no time.
  EXPECT_FALSE(result.has_value());

  // Hour and minute are limited separately: 30 comes down to 23 and -5 comes up to 0.
  HourMinutePickerDialog clamped({30, -5}, true, [&](std::optional<TimeOfDay> t) { result = t; });
  clamped.submit();
  EXPECT_EQ(result, (TimeOfDay{23, 0}));
}

TEST(HourMinutePicker, OutsideClickGivesNothing) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  int calls = 0;
  // Starts with a time, so that the empty value given by the outside click can be told from no
  // call at all.
  std::optional<TimeOfDay> got{TimeOfDay{1, 1}};
  auto* layer = showHourMinutePicker(&window, {0, 0}, true, [&](auto t) { ++calls; got = t; });
  test::settle();
  // The point is near the window's corner, away from the dialog, so the layer receives the click
  // itself.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  // Waits before counting, so that a second report arriving late would make the count 2.
  QTest::qWait(50);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(got.has_value());
}

}  // namespace
}  // namespace vp
