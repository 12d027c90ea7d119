#pragma once
// The hour-and-minute time picker: two digit wheels, with AM and PM on a 12-hour clock.
// Cancel, Escape and a click outside give none; OK and Enter give the held time.
#include <QWidget>
#include <functional>
#include <optional>

namespace vp {

class AmPmToggle;
class DigitWheel;

// A time of day to the minute.
struct TimeOfDay {
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  bool operator==(const TimeOfDay&) const = default;
};

class HourMinutePickerDialog : public QWidget {
  Q_OBJECT
 public:
  // Out-of-range fields are clamped.
  HourMinutePickerDialog(TimeOfDay initial, bool use24HourFormat, std::function<void(std::optional<TimeOfDay>)> close,
                         QWidget* parent = nullptr);

  TimeOfDay heldTime() const { return _time; }
  DigitWheel* hourWheel() const { return _hourWheel; }
  DigitWheel* minuteWheel() const { return _minuteWheel; }
  AmPmToggle* amPm() const { return _amPm; }
  void submit();
  void cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void sync();
  bool _use24;
  TimeOfDay _time;
  DigitWheel* _hourWheel;
  DigitWheel* _minuteWheel;
  AmPmToggle* _amPm = nullptr;
  std::function<void(std::optional<TimeOfDay>)> _close;
};

QWidget* showHourMinutePicker(QWidget* context, TimeOfDay initial, bool use24HourFormat,
                              std::function<void(std::optional<TimeOfDay>)> onResult);

}  // namespace vp
