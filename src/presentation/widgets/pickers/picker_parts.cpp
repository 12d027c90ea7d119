/*
 * Supplies the widgets the picker dialogs are built from, and the styling of a calendar's day
 * grid. User input goes up to the owner through std::function callbacks, and state comes back down
 * through setters. In the text field and the toggle those setters do not call back, so an owner
 * can write state from inside a callback. TimeWheelsRow depends on its owner most: it reports a
 * changed time but does not store it until setTime is called.
 */
#include "presentation/widgets/pickers/picker_parts.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/pickers/digit_wheel.h"
#include "presentation/widgets/pickers/time_entry.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

// Enter in the field submits; QLineEdit's returnPressed would also fire on key repeats.
class EnterFilter : public QObject {
 public:
  EnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), _onEnter(std::move(onEnter)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
      if (_onEnter) _onEnter();
      // Consuming the press keeps the line edit from handling the same Enter; a repeat from a held
      // key falls through to it without submitting.
      return true;
    }
    return false;
  }

 private:
  std::function<void()> _onEnter;
};

QLabel* colonLabel(QWidget* parent) {
  auto* colon = new QLabel(QStringLiteral(":"), parent);
  QFont f = colon->font();
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  colon->setFont(f);
  colon->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  return colon;
}

}  // namespace

PickerTextField::PickerTextField(const QString& label, const QString& hint,
                                 std::function<QString(const QString&)> format, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)), _errorLabel(new QLabel(this)), _format(std::move(format)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  if (!label.isEmpty()) {
    auto* title = new QLabel(label, this);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::secondaryText.name()));
    column->addWidget(title);
  }
  _edit->setPlaceholderText(hint);
  _edit->setMinimumHeight(36);
  _edit->setFont(tabularFont(_edit->font()));  // dates and times are digits that line up
  column->addWidget(_edit);
  _errorLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::error.name()));
  _errorLabel->hide();
  column->addWidget(_errorLabel);
  // _onSubmit is looked up when Enter arrives, so setOnSubmit can be called after construction.
  // The filter is a child of this widget and goes with it.
  _edit->installEventFilter(new EnterFilter(this, [this] {
    if (_onSubmit) _onSubmit();
  }));
  // textEdited comes from the user's edits and not from setText, so text set by code skips both
  // the formatter and _onEdited.
  connect(_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (_formatting) return;
    const QString formatted = _format ? _format(text) : text;
    if (formatted != text) {
      _formatting = true;
      _edit->setText(formatted);
      _formatting = false;
    }
    // An inserted separator shifts the text, so the caret goes to the end, even after an edit in
    // the middle.
    _edit->setCursorPosition(int(_edit->text().size()));
    // _onEdited runs last so that the owner reads the formatted text.
    if (_onEdited) _onEdited();
  });
  restyle();
}

void PickerTextField::setText(const QString& text) {
  _edit->setText(text);
  _edit->setCursorPosition(int(text.size()));
}

void PickerTextField::setError(const QString& message) {
  // Owners can validate on every keystroke: an unchanged message returns before the style sheet is
  // rebuilt.
  if (message == _error) return;
  _error = message;
  _errorLabel->setText(message);
  _errorLabel->setVisible(!message.isEmpty());
  restyle();
}

void PickerTextField::restyle() {
  // An error overrides the focus colour as well, so a focused field with an error does not show
  // the accent border.
  const bool failed = !_error.isEmpty();
  const QString border = failed ? colors::error.name() : colors::divider.name();
  const QString focus = failed ? colors::error.name() : colors::accent.name();
  const QString textColor = failed ? colors::error.name() : colors::text.name();
  _edit->setStyleSheet(QStringLiteral("QLineEdit { background: #0C0C0E; color: %1; border: 1px solid %2;"
                                      " border-radius: 8px; padding: 0 10px; font-size: 15px; }"
                                      "QLineEdit:focus { border-color: %3; }")
                           .arg(textColor, border, focus));
}

KitTextButton::KitTextButton(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _text(text), _onTap(std::move(onTap)) {
  setCursor(handClickableCursor(true));
  setFixedSize(sizeHint());
}

void KitTextButton::setColors(QColor fill, QColor border, QColor text) {
  _fill = fill;
  _border = border;
  _textColor = text;
  update();
}

void KitTextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(_border, 1));
  p.setBrush(_fill);
  // A 1-pixel pen is centred on the path, so the half-pixel inset keeps the whole border inside
  // the widget and its straight edges sharp.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(_textColor);
  p.drawText(rect(), Qt::AlignCenter, _text);
}

void KitTextButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

AmPmToggle::AmPmToggle(bool isAm, std::function<void(bool)> onPick, QWidget* parent) : QWidget(parent), _isAm(isAm) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  _am = new KitTextButton(QStringLiteral("AM"), [this, onPick] {
    if (_isAm) return;
    // The toggle switches before onPick runs, so a callback that reads isAm sees the new half.
    // setAm itself does not call onPick, so the owner may call it from there.
    setAm(true);
    if (onPick) onPick(true);
  }, this);
  _pm = new KitTextButton(QStringLiteral("PM"), [this, onPick] {
    if (!_isAm) return;
    setAm(false);
    if (onPick) onPick(false);
  }, this);
  column->addWidget(_am);
  column->addWidget(_pm);
  restyle();
}

void AmPmToggle::setAm(bool isAm) {
  _isAm = isAm;
  restyle();
}

void AmPmToggle::restyle() {
  auto paint = [](KitTextButton* b, bool selected) {
    if (selected) b->setColors(colors::accent, colors::accent, colors::white);
    else b->setColors(colors::windowBackground, colors::divider, colors::secondaryText);
  };
  paint(_am, _isAm);
  paint(_pm, !_isAm);
}

TimeWheelsRow::TimeWheelsRow(bool use24HourFormat, std::function<void(int, int, int)> onChanged, QWidget* parent)
    : QWidget(parent), _use24(use24HourFormat), _onChanged(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  _hour = new DigitWheel(_use24 ? 0 : 12, _use24 ? 0 : 1, _use24 ? 23 : 12, [this](int v) {
    // The half of the day comes from the last setTime, so the wheel alone cannot cross noon: with
    // _h at 23, a wheel value of 12 gives 12, not 0.
    const int hour = _use24 ? v : to24Hour(v, _h < 12);
    // _h, _m and _s stay as they were here. The owner must answer with setTime, or the next wheel
    // to move reports its neighbours' old values.
    if (_onChanged) _onChanged(hour, _m, _s);
  }, 52, this);
  _minute = new DigitWheel(0, 0, 59, [this](int v) {
    if (_onChanged) _onChanged(_h, v, _s);
  }, 52, this);
  _second = new DigitWheel(0, 0, 59, [this](int v) {
    if (_onChanged) _onChanged(_h, _m, v);
  }, 52, this);
  row->addWidget(_hour);
  row->addWidget(colonLabel(this));
  row->addWidget(_minute);
  row->addWidget(colonLabel(this));
  row->addWidget(_second);
}

void TimeWheelsRow::setTime(int hour, int minute, int second) {
  _h = hour;
  _m = minute;
  _s = second;
  _hour->setValue(_use24 ? hour : to12Hour(hour));
  _minute->setValue(minute);
  _second->setValue(second);
}

PickerModeButton::PickerModeButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setFixedSize(sizeHint());
  setCursor(handClickableCursor(true));
}

void PickerModeButton::setIcon(Icon icon, const QString& tooltip) {
  _icon = icon;
  setToolTip(tooltip);
  update();
}

void PickerModeButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void PickerModeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::elevated);
    p.drawRoundedRect(rect(), 6, 6);
  }
  const QRectF box(5, 5, 18, 18);
  if (_icon == Icon::clock) return paintGlyph(p, Glyph::clock, box, colors::secondaryText);
  if (_icon == Icon::calendar) return paintGlyph(p, Glyph::calendar, box, colors::secondaryText);
  // A keyboard: a rounded body with two rows of keys and a space bar.
  p.setPen(QPen(colors::secondaryText, 1.4));
  p.setBrush(Qt::NoBrush);
  const QRectF body(4.5, 8.5, 19, 12);
  p.drawRoundedRect(body, 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::secondaryText);
  // The five keys start at x 6.8, 10, 13.2, 16.4 and 19.6; the last ends at 21.4, inside the
  // body's right edge at 23.5.
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < 5; ++k) p.drawRect(QRectF(6.8 + k * 3.2, 10.6 + row * 3, 1.8, 1.6));
  p.drawRect(QRectF(9.5, 17, 9, 1.6));
}

QWidget* pickerTitleRow(const QString& title, QWidget* trailing, QWidget* parent) {
  auto* rowWidget = new QWidget(parent);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(title, rowWidget);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(colors::text.name()));
  row->addWidget(label);
  row->addStretch(1);
  if (trailing) {
    // Reparenting hands trailing to the row, which then deletes it with its other children.
    trailing->setParent(rowWidget);
    row->addWidget(trailing);
  }
  return rowWidget;
}

QWidget* pickerButtonsRow(std::function<void()> onCancel, std::function<void()> onOk, QWidget* parent) {
  auto* rowWidget = new QWidget(parent);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), std::move(onCancel), rowWidget);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* ok = new PrimaryButton(QStringLiteral("OK"), std::move(onOk), rowWidget);
  ok->setObjectName(QStringLiteral("okButton"));
  row->addWidget(cancel);
  row->addWidget(ok);
  return rowWidget;
}

// At least 2 pixels stay free on each side, the height stops at 30, and the width is at most 6
// more than the height. A 40 by 28 cell gives a pill 30 wide and 24 high; a 60 by 50 cell gives
// one 36 wide and 30 high.
QRectF CalendarDayDelegate::pillFor(const QRectF& cell) {
  const double h = std::min(cell.height() - 4, 30.0);
  const double w = std::min(cell.width() - 4, h + 6);
  return QRectF(cell.center().x() - w / 2, cell.center().y() - h / 2, w, h);
}

void CalendarDayDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view paints its other cells with this painter, so the pen, brush, font and hint must be
  // put back by the restore at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF cell(option.rect);
  const bool enabled = option.state & QStyle::State_Enabled;
  // A disabled day gets no pill even if the view marks it selected.
  const bool selected = enabled && (option.state & QStyle::State_Selected);
  if (selected) {
    const QRectF pill = pillFor(cell);
    p->setPen(Qt::NoPen);
    p->setBrush(colors::accent);
    p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  }
  // Later lines win: the model's colour replaces the default, disabled replaces both, and selected
  // comes last so that the digits stand out on the pill.
  QColor ink = colors::text;
  const QVariant foreground = index.data(Qt::ForegroundRole);
  if (foreground.canConvert<QBrush>()) ink = foreground.value<QBrush>().color();
  if (!enabled) ink = colors::disabledText;
  if (selected) ink = colors::white;
  QFont f = tabularFont(option.font);
  const QVariant font = index.data(Qt::FontRole);
  // Only the bold flag is taken from the model's font; taking that font whole would lose the
  // tabular face.
  if (font.canConvert<QFont>()) f.setBold(font.value<QFont>().bold());
  if (selected) f.setWeight(QFont::DemiBold);
  p->setFont(f);
  p->setPen(ink);
  p->drawText(cell, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
  p->restore();
}

void styleCalendarDayGrid(QCalendarWidget* calendar) {
  // Qt gives the inner view this object name. It is not part of the public API, so a failed lookup
  // leaves the calendar with its own look.
  auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  if (!grid) return;
  grid->setFont(tabularFont(grid->font()));
  // setItemDelegate does not take ownership, so the grid is also made the delegate's parent.
  grid->setItemDelegate(new CalendarDayDelegate(grid));
  // The view fills a selected cell's square before the delegate paints: leave that to the pill.
  grid->setStyleSheet(QStringLiteral("QTableView { selection-background-color: transparent; }"));
}

PickerFrame::PickerFrame(int maxWidth, QWidget* parent) : QFrame(parent) {
  setMaximumWidth(maxWidth);
  setAttribute(Qt::WA_StyledBackground, false);
}

// QFrame's own painting is not called, so there is no frame line, and the corners outside the
// 16-pixel curve stay unpainted.
void PickerFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 16, 16);
}

}  // namespace vp
