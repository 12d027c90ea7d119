#pragma once
// A two-month range picker that opens under a control, inside the window's overlay. There
// is at most one at a time: opening it from any caller closes the one already open.
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "domain/statistics/period.h"
#include "presentation/widgets/kit_control.h"

class QScrollArea;
class QStackedLayout;

namespace vp {

class CalendarPane;
class DropdownStepButton;
class OverlayLayer;
class PrimaryButton;

// How one day cell of the picker looks, first matching rule first.
enum class DayCellLook { rangeStart, rangeEnd, single, between, today, other };
DayCellLook dayCellLook(const QDate& day, const std::optional<QDate>& start, const std::optional<QDate>& end,
                        const QDate& today);

// The picks of an open popover: a start and an end day, both in the machine's zone.
class DualCalendarBody : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 580;
  DualCalendarBody(const std::optional<DateRange>& initial, std::function<void(DateRange)> onSave,
                   std::function<void()> onCancel, QWidget* parent = nullptr);

  std::optional<QDate> start() const { return _start; }
  std::optional<QDate> end() const { return _end; }
  QDate leftView() const { return _leftView; }
  QDate rightView() const { return _rightView; }
  CalendarPane* pane(int index) const { return index == 0 ? _left : _right; }
  PrimaryButton* okButton() const { return _ok; }
  QWidget* cancelButton() const { return _cancel; }

  void clickDay(const QDate& day);
  // The range from the start's 00:00 to the end's (else the start's) 23:59:59.999.
  std::optional<DateRange> pickedRange() const;
  // Called by a pane for its own month.
  void setPaneView(const CalendarPane* pane, const QDate& month);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void refresh();
  std::optional<QDate> _start, _end;
  QDate _leftView, _rightView;
  CalendarPane* _left;
  CalendarPane* _right;
  PrimaryButton* _ok;
  QWidget* _cancel;
  std::function<void(DateRange)> _onSave;
  std::function<void()> _onCancel;
};

class DayCell : public KitControl {
  Q_OBJECT
 public:
  DayCell(std::function<void(const QDate&)> onTap, QWidget* parent = nullptr);
  void setDay(const QDate& day, DayCellLook look);
  QDate day() const { return _day; }
  DayCellLook look() const { return _look; }

 protected:
  bool acceptsPointer() const override { return _day.isValid(); }  // the blanks before day 1
  void tapped() override {
    if (_onTap && _day.isValid()) _onTap(_day);
  }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void(const QDate&)> _onTap;
  QDate _day;
  DayCellLook _look = DayCellLook::other;
};

class YearCell : public KitControl {
  Q_OBJECT
 public:
  YearCell(int year, bool current, std::function<void(int)> onTap, QWidget* parent = nullptr);
  int year() const { return _year; }
  bool isCurrent() const { return _current; }

 protected:
  void tapped() override {
    if (_onTap) _onTap(_year);
  }
  void paintEvent(QPaintEvent*) override;

 private:
  int _year;
  bool _current;
  std::function<void(int)> _onTap;
};

// The month title with its year-picker arrow; a tap opens or closes the picker.
class PaneHeaderButton : public KitControl {
  Q_OBJECT
 public:
  PaneHeaderButton(std::function<void()> onTap, QWidget* parent = nullptr);
  void setState(const QString& title, bool pickerOpen);
  QString title() const { return _title; }
  bool pointsUp() const { return _up; }
  QSize sizeHint() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
  QString _title;
  bool _up = false;
};

// One month of the picker: header, weekday row and day grid, or the year picker.
class CalendarPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 266;
  CalendarPane(DualCalendarBody* body, QWidget* parent = nullptr);

  void setView(const QDate& month, const std::optional<QDate>& start, const std::optional<QDate>& end,
               const QDate& today);
  QDate view() const { return _view; }
  bool yearPickerOpen() const { return _yearPickerOpen; }
  PaneHeaderButton* header() const { return _header; }
  DropdownStepButton* previousButton() const { return _previous; }
  DropdownStepButton* nextButton() const { return _next; }
  // The cell of a day of the shown month; null for other days.
  DayCell* dayCell(int dayOfMonth) const;
  QList<YearCell*> yearCells() const;
  QScrollArea* yearScrollBox() const { return _yearBox; }

  void toggleYearPicker();
  void stepMonth(int delta);

 private:
  void rebuildYears();
  void scrollToPaneYear();
  DualCalendarBody* _body;
  QDate _view;
  bool _yearPickerOpen = false;
  PaneHeaderButton* _header;
  DropdownStepButton* _previous;
  DropdownStepButton* _next;
  QStackedLayout* _stack;
  QWidget* _dayPage;
  QWidget* _yearPage;
  QScrollArea* _yearBox;
  QWidget* _yearGrid = nullptr;
  QList<DayCell*> _cells;  // 42: six rows of seven
};

class DualCalendarPopover {
 public:
  // Closes any open popover, then opens one whose body's top-right corner sits 8 px below
  // the anchor's bottom-right corner. `onSave` runs after the popover has closed. A click
  // beside the body, the anchor leaving the screen or another opening closes it unsaved.
  static void show(QWidget* anchor, const std::optional<DateRange>& initial, std::function<void(DateRange)> onSave);
  static void dismiss();
  static bool isOpen();
  // The open body (null when closed).
  static DualCalendarBody* body();
};

}  // namespace vp
