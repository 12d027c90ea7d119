/*
 * Edits a wall-clock date and time in one zone and returns it as a UTC instant. The held day,
 * hour, minute and second are the single state behind two pages, a calendar with wheels and a pair
 * of text fields. Calendar, wheel and AM/PM changes write that state at once, while typed text
 * reaches it only when the mode is switched or the dialog is submitted. The zone that splits the
 * initial instant into fields is the one that joins them again at the end.
 */
#include "presentation/widgets/pickers/date_time_picker_dialog.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "state/providers/calendar_display_settings_provider.h"

namespace vp {

namespace {

// A name that is not found falls through to the machine's zone just as a missing one does, so the
// picker opens without an error.
const date::time_zone* zoneFor(const std::optional<std::string>& location) {
  if (location)
    if (auto found = findZone(*location)) return found.zone;
  return localZone();
}

void themeCalendar(QCalendarWidget* calendar) {
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  calendar->setGridVisible(false);
  // The date-only picker looks for #131519 in this sheet and replaces it with its own surface
  // colour, so a change of that value here must be made there as well.
  calendar->setStyleSheet(QStringLiteral(
      "QCalendarWidget QWidget { background: #131519; color: #F5F5F7; alternate-background-color: #131519; }"
      "QCalendarWidget QToolButton { background: transparent; color: #F5F5F7; border: none; padding: 4px 8px;"
      " font-weight: 600; }"
      "QCalendarWidget QToolButton:hover { background: #1A1D22; border-radius: 6px; }"
      "QCalendarWidget QToolButton::menu-indicator { image: none; }"
      "QCalendarWidget QAbstractItemView { background: #131519; color: #F5F5F7; outline: 0;"
      " selection-background-color: #4D9C76; selection-color: #FFFFFF; }"
      "QCalendarWidget QAbstractItemView:disabled { color: #6B6B70; }"
      "QCalendarWidget QSpinBox { background: #0C0C0E; color: #F5F5F7; border: 1px solid #262A32; }"));
  // The month arrows in the kit's chevrons rather than the platform's coloured ones.
  if (auto* prev = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
    prev->setIcon(glyphIcon(Glyph::chevronLeft, colors::text, 18));
  // The buttons are found by the object names Qt gives them inside the calendar. When a name does
  // not match, the lookup gives null and the arrow keeps its stock icon.
  if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
    next->setIcon(glyphIcon(Glyph::chevronRight, colors::text, 18));
  QTextCharFormat weekday;
  weekday.setForeground(colors::secondaryText);
  calendar->setHeaderTextFormat(weekday);
  QTextCharFormat day;
  day.setForeground(colors::text);
  // All seven days get the same format because QCalendarWidget otherwise draws Saturday and Sunday
  // in red.
  for (auto d : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday, Qt::Saturday, Qt::Sunday})
    calendar->setWeekdayTextFormat(d, day);
  styleCalendarDayGrid(calendar);
}

QDate qdate(const CalendarDate& d) { return QDate(d.year, d.month, d.day); }

}  // namespace

void themePickerCalendar(QCalendarWidget* calendar) { themeCalendar(calendar); }

DateTimePickerDialog::DateTimePickerDialog(int64_t initialUtcMs, DateTimePickerOptions options,
                                           std::function<void(std::optional<int64_t>)> close, QWidget* parent)
    : QWidget(parent), _use24(options.use24HourFormat), _zone(zoneFor(options.location)), _close(std::move(close)) {
  setObjectName(QStringLiteral("dateTimePickerDialog"));
  // From here on the dialog works in wall-clock fields of _zone; only submit() goes back to an
  // instant.
  const auto wall = fieldsAt(initialUtcMs, _zone);
  _selectedDate = {wall.year, wall.month, wall.day};
  _hour = wall.hour;
  _minute = wall.minute;
  _second = wall.second;
  // _hour stays on the 24-hour scale in both clock modes, and _isAm is kept beside it for the
  // toggles and for reading typed 12-hour text.
  _isAm = _hour < 12;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new PickerFrame(380, this);
  frame->setFixedWidth(380);
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(12);
  _modeButton = new PickerModeButton([this] { switchMode(); });
  column->addWidget(pickerTitleRow(QStringLiteral("Select Date & Time"), _modeButton, frame));

  // Calendar and wheels.
  _calendarPage = new QWidget(frame);
  auto* calColumn = new QVBoxLayout(_calendarPage);
  calColumn->setContentsMargins(0, 0, 0, 0);
  calColumn->setSpacing(10);
  _calendar = new QCalendarWidget(_calendarPage);
  themeCalendar(_calendar);
  _calendar->setMinimumDate(QDate(2000, 1, 1));
  _calendar->setMaximumDate(QDate(2100, 1, 1));
  _calendar->setFirstDayOfWeek(state::weeksStartOnSunday(options.firstDayOfWeek) ? Qt::Sunday : Qt::Monday);
  _calendar->setMinimumHeight(250);
  _calendar->setSelectedDate(qdate(_selectedDate));
  // A click replaces only the day; the time of day stays as held.
  connect(_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
    _selectedDate = {d.year(), d.month(), d.day()};
  });
  calColumn->addWidget(_calendar);
  auto* divider = new QFrame(_calendarPage);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: #262A32;"));
  calColumn->addWidget(divider);
  auto* wheelRow = new QHBoxLayout();
  wheelRow->addStretch(1);
  _wheels = new TimeWheelsRow(_use24, [this](int h, int m, int s) {
    _hour = h;
    _minute = m;
    _second = s;
    // In 12-hour mode the half of the day follows the hour: a step from 11 to 12 turns AM into PM,
    // and syncControls() then moves the toggles.
    if (!_use24) _isAm = h < 12;
    syncControls();
  }, _calendarPage);
  wheelRow->addWidget(_wheels);
  // Changes the half of the day and keeps the clock reading: 15:20 with AM chosen goes through 3
  // on the 12-hour clock to 03:20. Both toggles use this one handler, so they cannot drift apart.
  auto onAmPm = [this](bool am) {
    _isAm = am;
    _hour = to24Hour(to12Hour(_hour), am);
    syncControls();
  };
  // In 24-hour mode neither toggle is created and both pointers stay null, which is why
  // syncControls() tests them.
  if (!_use24) {
    _amPmWheels = new AmPmToggle(_isAm, onAmPm, _calendarPage);
    wheelRow->addSpacing(8);
    wheelRow->addWidget(_amPmWheels);
  }
  wheelRow->addStretch(1);
  calColumn->addLayout(wheelRow);
  column->addWidget(_calendarPage);

  // Text entry.
  _textPage = new QWidget(frame);
  auto* textColumn = new QVBoxLayout(_textPage);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(12);
  _dateField = new PickerTextField(QStringLiteral("Date"), QStringLiteral("YYYY-MM-DD"), formatDateInput, _textPage);
  // While typing, only text that is already wrong is flagged, so a half-written date shows no
  // error. The full parse waits for readDate().
  _dateField->setOnEdited([this] {
    _dateField->setError(isInvalidDateWhileTyping(_dateField->text()) ? QStringLiteral("Invalid date") : QString());
  });
  textColumn->addWidget(_dateField);
  auto* timeRow = new QHBoxLayout();
  _timeField = new PickerTextField(QStringLiteral("Time"), QStringLiteral("00:00:00"), formatTimeInput, _textPage);
  _timeField->setOnEdited([this] {
    // No message means an empty string, which clears an error left by an earlier keystroke.
    _timeField->setError(validateTimeText(_timeField->text(), _use24).value_or(QString()));
  });
  _timeField->setOnSubmit([this] { submit(); });
  timeRow->addWidget(_timeField, 1);
  if (!_use24) {
    _amPmText = new AmPmToggle(_isAm, onAmPm, _textPage);
    timeRow->addWidget(_amPmText, 0, Qt::AlignBottom);
  }
  textColumn->addLayout(timeRow);
  column->addWidget(_textPage);
  // Matches the initial _textEntry of false; switchMode() keeps exactly one of the two pages
  // visible.
  _textPage->hide();

  column->addWidget(pickerButtonsRow([this] { cancel(); }, [this] { submit(); }, frame));
  _dateField->setText(formatDateForText(_selectedDate));
  _timeField->setText(formatTimeForTextInput(_hour, _minute, _second, _use24));
  _modeButton->setIcon(PickerModeButton::Icon::keyboard, QStringLiteral("Text input"));
  syncControls();
}

// Pushes the held time into the wheels and toggles. The text fields are left alone on purpose of
// order: the toggle on the text page also ends here, and typed text not yet read must not be
// overwritten.
void DateTimePickerDialog::syncControls() {
  _wheels->setTime(_hour, _minute, _second);
  if (_amPmWheels) _amPmWheels->setAm(_isAm);
  if (_amPmText) _amPmText->setAm(_isAm);
}

// Stores the typed date only if it parses. On failure the field shows the error and _selectedDate
// keeps its last good value.
bool DateTimePickerDialog::readDate() {
  const auto reading = parseDateText(_dateField->text());
  _dateField->setError(reading.error);
  if (!reading.date) return false;
  _selectedDate = *reading.date;
  return true;
}

bool DateTimePickerDialog::readTime() {
  // The typed hour is read together with _isAm, so in 12-hour mode the toggle beside the field
  // decides which half of the day is meant.
  const auto reading = parseTimeText(_timeField->text(), _use24, _isAm);
  _timeField->setError(reading.error);
  if (!reading.time) return false;
  _hour = reading.time->hour;
  _minute = reading.time->minute;
  _second = reading.time->second;
  return true;
}

// Carries the state across to the other page. Leaving text entry never fails: a field that does
// not parse is dropped and its last good value stays, so a bad date beside a good time still takes
// over the time.
void DateTimePickerDialog::switchMode() {
  if (_textEntry) {
    readDate();
    readTime();
    // The typed hour may lie in the other half of the day, so the flag is derived again before the
    // toggles are synced.
    _isAm = _hour < 12;
    _calendar->setSelectedDate(qdate(_selectedDate));
  } else {
    _dateField->setText(formatDateForText(_selectedDate));
    _timeField->setText(formatTimeForTextInput(_hour, _minute, _second, _use24));
  }
  // Flipped after the branch above, which needs the old mode, and before the lines below, which
  // show the page of the new one.
  _textEntry = !_textEntry;
  // Errors set by the reads above belong to text that is rewritten on the next switch to text
  // entry, so they are cleared.
  _dateField->setError({});
  _timeField->setError({});
  syncControls();
  _calendarPage->setVisible(!_textEntry);
  _textPage->setVisible(_textEntry);
  if (_textEntry) {
    _modeButton->setIcon(PickerModeButton::Icon::calendar, QStringLiteral("Calendar picker"));
    // The page is made visible first, so the field can take the focus at once.
    _dateField->edit()->setFocus();
  } else {
    _modeButton->setIcon(PickerModeButton::Icon::keyboard, QStringLiteral("Text input"));
  }
}

// In text entry the fields are parsed first, and a failure returns with the error shown and the
// dialog still open. The date is checked before the time, so a bad date leaves the time unread. In
// calendar mode the held fields are used as they are.
void DateTimePickerDialog::submit() {
  if (_textEntry) {
    if (!readDate()) return;
    if (!readTime()) return;
  }
  DateTimeFields f;
  f.year = _selectedDate.year;
  f.month = _selectedDate.month;
  f.day = _selectedDate.day;
  f.hour = _hour;
  f.minute = _minute;
  f.second = _second;
  // For example, 2024-03-05 14:30:00 in UTC gives 1709649000000.
  if (_close) _close(epochMsFromFields(f, _zone));
}

void DateTimePickerDialog::cancel() {
  if (_close) _close(std::nullopt);
}

QWidget* showDateTimePickerDialog(QWidget* context, int64_t initialUtcMs, DateTimePickerOptions options,
                                  std::function<void(std::optional<int64_t>)> onResult) {
  auto result = std::make_shared<std::optional<int64_t>>();
  return showBlurredDialog(
      context,
      [initialUtcMs, options, result](const DialogClose& close) -> QWidget* {
        return new DateTimePickerDialog(initialUtcMs, options, [close, result](std::optional<int64_t> ms) {
          *result = ms;
          // The test is on the optional and not on the number, so the instant 0 still counts as a
          // choice.
          close(ms ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(*ms)) : std::nullopt);
        });
      },
      [result, onResult = std::move(onResult)](std::optional<QVariant> value) {
        // The instant is taken from result; value only tells a choice from a dismissal.
        if (onResult) onResult(value ? *result : std::nullopt);
      });
}

QWidget* showDateTimePickerDialog(QWidget* context, state::ProviderContainer& container, int64_t initialUtcMs,
                                  bool use24HourFormat, std::optional<std::string> location,
                                  std::function<void(std::optional<int64_t>)> onResult) {
  DateTimePickerOptions options;
  options.use24HourFormat = use24HourFormat;
  options.location = std::move(location);
  // Read once at opening, so a later change of the setting does not reach an open picker.
  options.firstDayOfWeek =
      state::displaySettingsOrDefault(container.read(state::calendarDisplaySettingsProvider)).firstDayOfWeek;
  return showDateTimePickerDialog(context, initialUtcMs, options, std::move(onResult));
}

}  // namespace vp
