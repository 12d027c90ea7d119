#pragma once
// The date-and-time picker: a month calendar above three digit wheels, or typed date and
// time fields. Works in a given IANA zone, or the machine's zone when none; returns the
// chosen instant in UTC milliseconds, or none when cancelled.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "presentation/widgets/pickers/time_entry.h"

class QCalendarWidget;

namespace date {
class time_zone;
}

namespace vp {

namespace state {
class ProviderContainer;
}

class AmPmToggle;
class PickerModeButton;
class PickerTextField;
class TimeWheelsRow;

struct DateTimePickerOptions {
  bool use24HourFormat = true;
  // An IANA zone name; none (or an unknown name) means the machine's zone.
  std::optional<std::string> location;
  // The calendar display setting: weeks start on Sunday for 7, else on Monday.
  int firstDayOfWeek = 1;
};

class DateTimePickerDialog : public QWidget {
  Q_OBJECT
 public:
  DateTimePickerDialog(int64_t initialUtcMs, DateTimePickerOptions options,
                       std::function<void(std::optional<int64_t>)> close, QWidget* parent = nullptr);

  bool isTextEntry() const { return _textEntry; }
  CalendarDate selectedDate() const { return _selectedDate; }
  TimeOfDayWithSeconds heldTime() const { return {_hour, _minute, _second}; }
  bool isAm() const { return _isAm; }
  PickerTextField* dateField() const { return _dateField; }
  PickerTextField* timeField() const { return _timeField; }
  QCalendarWidget* calendar() const { return _calendar; }
  TimeWheelsRow* wheels() const { return _wheels; }
  void switchMode();
  void submit();
  void cancel();

 private:
  void syncControls();
  bool readDate();
  bool readTime();
  bool _use24;
  const date::time_zone* _zone;
  CalendarDate _selectedDate;
  int _hour, _minute, _second;
  bool _isAm;
  bool _textEntry = false;
  QCalendarWidget* _calendar;
  TimeWheelsRow* _wheels;
  AmPmToggle* _amPmWheels = nullptr;
  AmPmToggle* _amPmText = nullptr;
  PickerTextField* _dateField;
  PickerTextField* _timeField;
  QWidget* _calendarPage;
  QWidget* _textPage;
  PickerModeButton* _modeButton;
  std::function<void(std::optional<int64_t>)> _close;
};

// The look of the month calendar, shared by the pickers that show one.
void themePickerCalendar(QCalendarWidget* calendar);

QWidget* showDateTimePickerDialog(QWidget* context, int64_t initialUtcMs, DateTimePickerOptions options,
                                  std::function<void(std::optional<int64_t>)> onResult);
// The same, with the first weekday from the calendar display settings.
QWidget* showDateTimePickerDialog(QWidget* context, state::ProviderContainer& container, int64_t initialUtcMs,
                                  bool use24HourFormat, std::optional<std::string> location,
                                  std::function<void(std::optional<int64_t>)> onResult);

}  // namespace vp
