/*
 * Lets the user edit one held time, kept in 24-hour form beside an AM flag, on either a text page
 * or a wheel page. Wheel turns and AM/PM taps change the held time at once, while typed text is
 * read into it only on a mode switch or on submit. After a wheel, toggle or mode change,
 * syncWheels pushes the held values back into the wheels and toggles. The outcome leaves through
 * the close callback, which the show function turns into the caller's result.
 */
#include "presentation/widgets/pickers/time_picker_dialog.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"

namespace vp {

TimePickerWithSecondsDialog::TimePickerWithSecondsDialog(TimeOfDayWithSeconds initial, bool use24HourFormat,
                                                         std::function<void(std::optional<TimeOfDayWithSeconds>)> close,
                                                         QWidget* parent)
    : QWidget(parent),
      _use24(use24HourFormat),
      _hour(initial.hour),
      _minute(initial.minute),
      _second(initial.second),
      _isAm(initial.hour < 12),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("timePickerDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new PickerFrame(340, this);
  frame->setFixedWidth(340);
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(16);

  _modeButton = new PickerModeButton([this] { switchMode(); });
  column->addWidget(pickerTitleRow(QStringLiteral("Select Time"), _modeButton, frame));

  _textPage = new QWidget(frame);
  auto* textRow = new QHBoxLayout(_textPage);
  textRow->setContentsMargins(0, 0, 0, 0);
  textRow->addStretch(1);
  _field = new PickerTextField({}, QStringLiteral("00:00:00"), formatTimeInput, _textPage);
  _field->setFixedWidth(_use24 ? 180 : 150);
  _field->edit()->setAlignment(Qt::AlignCenter);
  _field->setText(formatTimeForTextInput(_hour, _minute, _second, _use24));
  // The live check only shows or clears the hint; an absent hint becomes an empty string, which
  // removes an earlier one. The held time stays as it was until the text is read.
  _field->setOnEdited([this] { _field->setError(validateTimeText(_field->text(), _use24).value_or(QString())); });
  _field->setOnSubmit([this] { submit(); });
  textRow->addWidget(_field, 0, Qt::AlignTop);
  if (!_use24) {
    _amPm = new AmPmToggle(_isAm, [this](bool am) {
      _isAm = am;
      // Going through the 12-hour form moves the hour to the other half of the day: 15 becomes 3,
      // and with AM stays 3. The field needs no rewrite, since its text shows the hour without the
      // half.
      _hour = to24Hour(to12Hour(_hour), am);
      syncWheels();
    }, _textPage);
    textRow->addWidget(_amPm, 0, Qt::AlignTop);
  }
  textRow->addStretch(1);
  column->addWidget(_textPage);

  _wheelPage = new QWidget(frame);
  auto* wheelRow = new QHBoxLayout(_wheelPage);
  wheelRow->setContentsMargins(0, 0, 0, 0);
  wheelRow->addStretch(1);
  _wheels = new TimeWheelsRow(_use24, [this](int h, int m, int s) {
    setHeld(h, m, s);
    // The wheels report the hour in 24-hour form, so the flag must follow it here or the toggles
    // would show the wrong half of the day.
    if (!_use24) _isAm = h < 12;
    syncWheels();
  }, _wheelPage);
  wheelRow->addWidget(_wheels);
  if (!_use24) {
    // Each page has its own toggle because a widget has one parent; both change the same flag, and
    // syncWheels keeps them alike.
    _amPmWheels = new AmPmToggle(_isAm, [this](bool am) {
      _isAm = am;
      _hour = to24Hour(to12Hour(_hour), am);
      syncWheels();
    }, _wheelPage);
    wheelRow->addSpacing(8);
    wheelRow->addWidget(_amPmWheels);
  }
  wheelRow->addStretch(1);
  column->addWidget(_wheelPage);
  _wheelPage->hide();

  column->addWidget(pickerButtonsRow([this] { cancel(); }, [this] { submit(); }, frame));
  _modeButton->setIcon(PickerModeButton::Icon::clock, QStringLiteral("Scroll picker"));
  syncWheels();
  // The zero delay asks for focus once control is back in the event loop, after construction.
  // Passing the edit as context drops the call if it is destroyed first.
  QTimer::singleShot(0, _field->edit(), [edit = _field->edit()] { edit->setFocus(); });
}

void TimePickerWithSecondsDialog::setHeld(int hour, int minute, int second) {
  _hour = hour;
  _minute = minute;
  _second = second;
}

void TimePickerWithSecondsDialog::syncWheels() {
  _wheels->setTime(_hour, _minute, _second);
  // Both toggles are null on a 24-hour clock.
  if (_amPm) _amPm->setAm(_isAm);
  if (_amPmWheels) _amPmWheels->setAm(_isAm);
}

void TimePickerWithSecondsDialog::switchMode() {
  if (_textEntry) {
    const auto reading = parseTimeText(_field->text(), _use24, _isAm);
    // Text that cannot be read is dropped and the previous held time stays, so switching pages
    // never fails.
    if (reading.time) setHeld(reading.time->hour, reading.time->minute, reading.time->second);
    _isAm = _hour < 12;
  } else {
    _field->setText(formatTimeForTextInput(_hour, _minute, _second, _use24));
  }
  // The flag flips after the branch above, which needs the mode being left, and before the lines
  // below, which show the page being entered.
  _textEntry = !_textEntry;
  _field->setError({});
  syncWheels();
  _textPage->setVisible(_textEntry);
  _wheelPage->setVisible(!_textEntry);
  if (_textEntry) {
    _modeButton->setIcon(PickerModeButton::Icon::clock, QStringLiteral("Scroll picker"));
    _field->edit()->setFocus();
  } else {
    _modeButton->setIcon(PickerModeButton::Icon::keyboard, QStringLiteral("Text input"));
  }
}

// In wheel mode the held time is already current and is sent as it is. In text mode a failed
// reading shows its error and returns before the callback, so the dialog stays open for a
// correction.
void TimePickerWithSecondsDialog::submit() {
  if (_textEntry) {
    const auto reading = parseTimeText(_field->text(), _use24, _isAm);
    if (!reading.time) {
      _field->setError(reading.error);
      return;
    }
    setHeld(reading.time->hour, reading.time->minute, reading.time->second);
    _field->setError({});
  }
  if (_close) _close(TimeOfDayWithSeconds{_hour, _minute, _second});
}

void TimePickerWithSecondsDialog::cancel() {
  if (_close) _close(std::nullopt);
}

QWidget* showTimePickerWithSeconds(QWidget* context, TimeOfDayWithSeconds initial, bool use24HourFormat,
                                   std::function<void(std::optional<TimeOfDayWithSeconds>)> onResult) {
  // The dialog's close call carries just a QVariant, so the time itself travels in this slot,
  // shared by the two lambdas below.
  auto result = std::make_shared<std::optional<TimeOfDayWithSeconds>>();
  return showBlurredDialog(
      context,
      [initial, use24HourFormat, result](const DialogClose& close) -> QWidget* {
        return new TimePickerWithSecondsDialog(initial, use24HourFormat, [close, result](auto time) {
          *result = time;
          // The slot is filled before this call, because the result handler may read it as soon as
          // the dialog closes.
          close(time ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
        });
      },
      [result, onResult = std::move(onResult)](std::optional<QVariant> value) {
        // Without a value the dialog was dismissed, and the caller gets none whatever the slot
        // holds.
        if (onResult) onResult(value ? *result : std::nullopt);
      });
}

}  // namespace vp
