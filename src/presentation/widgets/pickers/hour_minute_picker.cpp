/*
 * Builds a dialog around one held 24-hour time and keeps the wheels and the AM/PM toggle in step
 * with it. A wheel or toggle callback changes _time first and then calls sync, which writes the
 * whole time back to the controls. Submit and cancel both report through the close callback,
 * cancel with none. showHourMinutePicker puts the dialog inside a blurred one and carries the
 * chosen time past its closing in a shared slot.
 */
#include "presentation/widgets/pickers/hour_minute_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/digit_wheel.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_entry.h"

namespace vp {

HourMinutePickerDialog::HourMinutePickerDialog(TimeOfDay initial, bool use24HourFormat,
                                               std::function<void(std::optional<TimeOfDay>)> close, QWidget* parent)
    : QWidget(parent),
      _use24(use24HourFormat),
      _time{std::clamp(initial.hour, 0, 23), std::clamp(initial.minute, 0, 59)},
      _close(std::move(close)) {
  setObjectName(QStringLiteral("hourMinutePicker"));
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new PickerFrame(300, this);
  frame->setFixedWidth(300);
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(16);
  column->addWidget(pickerTitleRow(QStringLiteral("Select Time"), nullptr, frame));

  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  row->addStretch(1);
  _hourWheel = new DigitWheel(0, _use24 ? 0 : 1, _use24 ? 23 : 12, [this](int v) {
    // On a 12-hour clock the wheel says nothing about the half of the day, so the held hour
    // supplies it: with 15 held, a wheel value of 4 gives 16.
    _time.hour = _use24 ? v : to24Hour(v, _time.hour < 12);
    sync();
  }, 52, frame);
  _minuteWheel = new DigitWheel(0, 0, 59, [this](int v) {
    _time.minute = v;
    sync();
  }, 52, frame);
  auto* colon = new QLabel(QStringLiteral(":"), frame);
  colon->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 600;").arg(colors::secondaryText.name()));
  row->addWidget(_hourWheel);
  row->addWidget(colon);
  row->addWidget(_minuteWheel);
  if (!_use24) {
    _amPm = new AmPmToggle(_time.hour < 12, [this](bool am) {
      // Going through the 12-hour form keeps the shown number and swaps only the half: 15 becomes
      // 3 for AM, and 0 becomes 12 for PM.
      _time.hour = to24Hour(to12Hour(_time.hour), am);
      sync();
    }, frame);
    row->addSpacing(8);
    row->addWidget(_amPm);
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(pickerButtonsRow([this] { cancel(); }, [this] { submit(); }, frame));
  // Both wheels must exist by now, since sync uses them unchecked; the toggle may be null, as it
  // is on a 24-hour clock.
  sync();
}

void HourMinutePickerDialog::sync() {
  _hourWheel->setValue(_use24 ? _time.hour : to12Hour(_time.hour));
  _minuteWheel->setValue(_time.minute);
  if (_amPm) _amPm->setAm(_time.hour < 12);
}

void HourMinutePickerDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: submit(); return;
    default: QWidget::keyPressEvent(event);
  }
}

void HourMinutePickerDialog::submit() {
  if (_close) _close(_time);
}

void HourMinutePickerDialog::cancel() {
  if (_close) _close(std::nullopt);
}

QWidget* showHourMinutePicker(QWidget* context, TimeOfDay initial, bool use24HourFormat,
                              std::function<void(std::optional<TimeOfDay>)> onResult) {
  // The QVariant passed to close only says that a time was chosen; the time itself travels in this
  // slot, which both callbacks own.
  auto result = std::make_shared<std::optional<TimeOfDay>>();
  return showBlurredDialog(
      context,
      [initial, use24HourFormat, result](const DialogClose& close) -> QWidget* {
        return new HourMinutePickerDialog(initial, use24HourFormat, [close, result](std::optional<TimeOfDay> t) {
          *result = t;
          close(t ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
        });
      },
      [result, onResult = std::move(onResult)](std::optional<QVariant> value) {
        if (onResult) onResult(value ? *result : std::nullopt);
      });
}

}  // namespace vp
