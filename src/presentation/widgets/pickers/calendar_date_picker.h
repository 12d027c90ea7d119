#pragma once
// The calendar date picker: one month of days between a first and a last date. Cancel,
// Escape and a click outside give none; OK, Enter and a double click give the chosen day.
#include <QWidget>
#include <functional>
#include <optional>

#include "presentation/widgets/pickers/time_entry.h"

class QCalendarWidget;
class QLabel;

namespace vp {

namespace state {
class ProviderContainer;
}

struct CalendarDatePickerOptions {
  CalendarDate firstDate{2000, 1, 1};
  CalendarDate lastDate{2100, 1, 1};
  // The calendar display setting: weeks start on Sunday for 7, else on Monday.
  int firstDayOfWeek = 1;
};

class CalendarDatePickerDialog : public QWidget {
  Q_OBJECT
 public:
  // An initial date outside the range opens on the nearest end of it.
  CalendarDatePickerDialog(CalendarDate initial, CalendarDatePickerOptions options,
                           std::function<void(std::optional<CalendarDate>)> close, QWidget* parent = nullptr);

  CalendarDate selectedDate() const { return _selected; }
  QCalendarWidget* calendar() const { return _calendar; }
  QString headline() const;
  void submit();
  void cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void select(const QDate& day);
  CalendarDate _selected;
  QCalendarWidget* _calendar;
  QLabel* _headline;
  std::function<void(std::optional<CalendarDate>)> _close;
};

// Shows the picker over a blurred backdrop, the first weekday from the calendar display
// settings.
QWidget* showCalendarDatePicker(QWidget* context, state::ProviderContainer& container, CalendarDate initial,
                                CalendarDate firstDate, CalendarDate lastDate,
                                std::function<void(std::optional<CalendarDate>)> onResult);
QWidget* showCalendarDatePicker(QWidget* context, CalendarDate initial, CalendarDatePickerOptions options,
                                std::function<void(std::optional<CalendarDate>)> onResult);

}  // namespace vp
