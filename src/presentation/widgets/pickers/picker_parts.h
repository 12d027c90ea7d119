#pragma once
// Pieces shared by the picker dialogs: a text field with an error line, the AM/PM toggle,
// the row of three digit wheels and the dialog frame.
#include <QFrame>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QCalendarWidget;
class QLabel;

namespace vp {

class DigitWheel;

// A line edit whose text passes through `format` on every edit, with the caret at the end,
// and an error line under it (red text and border while shown).
class PickerTextField : public QWidget {
  Q_OBJECT
 public:
  PickerTextField(const QString& label, const QString& hint, std::function<QString(const QString&)> format,
                  QWidget* parent = nullptr);
  QLineEdit* edit() const { return _edit; }
  QString text() const { return _edit->text(); }
  void setText(const QString& text);
  void setError(const QString& message);  // empty: none
  QString error() const { return _error; }
  void setOnEdited(std::function<void()> onEdited) { _onEdited = std::move(onEdited); }
  void setOnSubmit(std::function<void()> onSubmit) { _onSubmit = std::move(onSubmit); }

 private:
  void restyle();
  QLineEdit* _edit;
  QLabel* _errorLabel;
  QString _error;
  std::function<QString(const QString&)> _format;
  std::function<void()> _onEdited, _onSubmit;
  bool _formatting = false;
};

// "AM" above "PM"; the selected one filled with the accent green.
class AmPmToggle : public QWidget {
  Q_OBJECT
 public:
  AmPmToggle(bool isAm, std::function<void(bool isAm)> onPick, QWidget* parent = nullptr);
  void setAm(bool isAm);
  bool isAm() const { return _isAm; }
  class KitTextButton* amButton() const { return _am; }
  class KitTextButton* pmButton() const { return _pm; }

 private:
  void restyle();
  bool _isAm;
  class KitTextButton* _am;
  class KitTextButton* _pm;
};

// A small text button of the toggle (hand cursor, fill and border set by its owner).
class KitTextButton : public QWidget {
  Q_OBJECT
 public:
  KitTextButton(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
  void setColors(QColor fill, QColor border, QColor text);
  QString text() const { return _text; }
  QSize sizeHint() const override { return {40, 24}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _text;
  std::function<void()> _onTap;
  QColor _fill, _border, _textColor;
};

// The hour/minute/second wheels with their colons. The hour wheel shows the 12-hour form
// on a 12-hour clock. `onChanged` gets the new 24-hour time and AM flag.
class TimeWheelsRow : public QWidget {
  Q_OBJECT
 public:
  TimeWheelsRow(bool use24HourFormat, std::function<void(int hour, int minute, int second)> onChanged,
                QWidget* parent = nullptr);
  void setTime(int hour, int minute, int second);
  DigitWheel* hourWheel() const { return _hour; }
  DigitWheel* minuteWheel() const { return _minute; }
  DigitWheel* secondWheel() const { return _second; }

 private:
  bool _use24;
  int _h = 0, _m = 0, _s = 0;
  DigitWheel *_hour, *_minute, *_second;
  std::function<void(int, int, int)> _onChanged;
};

// The compact mode switch of a picker's title row, in the secondary colour.
class PickerModeButton : public QWidget {
  Q_OBJECT
 public:
  enum class Icon { keyboard, clock, calendar };
  PickerModeButton(std::function<void()> onTap, QWidget* parent = nullptr);
  void setIcon(Icon icon, const QString& tooltip);
  Icon icon() const { return _icon; }
  void click() { if (_onTap) _onTap(); }
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void()> _onTap;
  Icon _icon = Icon::keyboard;
  bool _hovered = false;
};

// A title row: the title at the left, `trailing` (may be null) at the right.
QWidget* pickerTitleRow(const QString& title, QWidget* trailing, QWidget* parent);
// Cancel and OK, right-aligned.
QWidget* pickerButtonsRow(std::function<void()> onCancel, std::function<void()> onOk, QWidget* parent);

// Paints the day grid of a month calendar: digits in the tabular face, the chosen day as
// an accent pill (rounded like the kit's pills) rather than a square block.
class CalendarDayDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The pill drawn behind the chosen day of a cell.
  static QRectF pillFor(const QRectF& cell);
};
// Gives `calendar`'s day grid the tabular face and the delegate above.
void styleCalendarDayGrid(QCalendarWidget* calendar);

// The rounded #131519 frame of a picker dialog.
class PickerFrame : public QFrame {
  Q_OBJECT
 public:
  PickerFrame(int maxWidth, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vp
