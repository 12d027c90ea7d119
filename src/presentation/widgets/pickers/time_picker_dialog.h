#pragma once
// The time picker: type a time (the opening mode) or set it with three digit wheels, on a
// 12- or 24-hour clock. Cancel and a click outside give none; the caller keeps its value.
#include <QWidget>
#include <functional>
#include <optional>

#include "presentation/widgets/pickers/time_entry.h"

class QStackedLayout;

namespace vp {

class AmPmToggle;
class PickerModeButton;
class PickerTextField;
class TimeWheelsRow;

class TimePickerWithSecondsDialog : public QWidget {
  Q_OBJECT
 public:
  TimePickerWithSecondsDialog(TimeOfDayWithSeconds initial, bool use24HourFormat,
                              std::function<void(std::optional<TimeOfDayWithSeconds>)> close,
                              QWidget* parent = nullptr);

  bool isTextEntry() const { return _textEntry; }
  TimeOfDayWithSeconds heldTime() const { return {_hour, _minute, _second}; }
  bool isAm() const { return _isAm; }
  PickerTextField* field() const { return _field; }
  TimeWheelsRow* wheels() const { return _wheels; }
  AmPmToggle* amPm() const { return _amPm; }
  void switchMode();
  void submit();
  void cancel();

 private:
  void syncWheels();
  void setHeld(int hour, int minute, int second);
  bool _use24;
  int _hour, _minute, _second;
  bool _isAm;
  bool _textEntry = true;
  PickerTextField* _field;
  TimeWheelsRow* _wheels;
  AmPmToggle* _amPm = nullptr;
  AmPmToggle* _amPmWheels = nullptr;
  QWidget* _textPage;
  QWidget* _wheelPage;
  PickerModeButton* _modeButton;
  std::function<void(std::optional<TimeOfDayWithSeconds>)> _close;
};

// Shows the dialog over a blurred backdrop; `onResult` gets the time after OK, none after
// Cancel or a click outside.
QWidget* showTimePickerWithSeconds(QWidget* context, TimeOfDayWithSeconds initial, bool use24HourFormat,
                                   std::function<void(std::optional<TimeOfDayWithSeconds>)> onResult);

}  // namespace vp
