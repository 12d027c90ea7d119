/*
 * Draws a text field by hand around a frameless line edit: the inner box paints outline and label,
 * the line edit on top shows only the text. The box keeps no state of its own and reads focus,
 * text, error and trailing widget from the field at paint time, so whatever changes one of these
 * must also repaint the box. Geometry is set by hand in one place, run on resize and when the
 * trailing widget changes.
 */
#include "presentation/widgets/auth_form_field.h"

#include <QEvent>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/text_label.h"

namespace vp {

namespace {

constexpr int kBoxHeight = 52;
constexpr int kPadding = 12;

QFont pixelFont(const QFont& base, int px) {
  QFont f = base;
  f.setPixelSize(px);
  return f;
}

}  // namespace

class AuthFormField::Box : public QWidget {
 public:
  explicit Box(AuthFormField* field) : QWidget(field), _field(field) { setFixedHeight(kBoxHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the middle of the 1 px pen on pixel centres, so the outline stays
    // sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = _field->_edit->hasFocus();
    p.setPen(QPen(_field->borderColor(), focused ? 1.5 : 1));
    p.setBrush(colors::tallField);
    p.drawRoundedRect(r, 10, 10);
    // An error wins over focus, in the same order as borderColor(), so label and outline agree.
    QColor labelColor = colors::secondaryText;
    if (!_field->_error.isEmpty()) labelColor = colors::error;
    else if (focused) labelColor = colors::accent;
    p.setPen(labelColor);
    const int right = _field->_trailing ? _field->_trailing->width() + 4 : 0;
    if (_field->labelFloats()) {
      p.setFont(pixelFont(font(), 12));
      // The floating label takes y 6 to 22, and the line edit starts at 22, so the two never
      // overlap.
      p.drawText(QRect(kPadding, 6, width() - 2 * kPadding - right, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 _field->_label);
    } else {
      p.setFont(pixelFont(font(), 14));
      p.drawText(QRect(kPadding, 0, width() - 2 * kPadding - right, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 _field->_label);
    }
  }

 private:
  AuthFormField* _field;
};

AuthFormField::AuthFormField(const QString& label, QWidget* parent) : QWidget(parent), _label(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _box = new Box(this);
  column->addWidget(_box);
  _edit = new QLineEdit(_box);
  _edit->setFrame(false);
  _edit->setFont(pixelFont(_edit->font(), 14));
  _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #F5F5F7; border: none; "
                                      "padding: 0; selection-background-color: #14533B; }"));
  _edit->setInputMethodHints(Qt::ImhNoAutoUppercase);
  _edit->setAccessibleName(label);
  // Focus changes reach the box only through this filter; the line edit's own repaint covers just
  // its own area, not the outline and label around it.
  _edit->installEventFilter(this);
  // Text set from code can float or drop the label without any focus change, hence the repaint on
  // each change.
  connect(_edit, &QLineEdit::textChanged, _box, qOverload<>(&QWidget::update));
  _errorLabel = textLabel({}, pixelFont(font(), 12), colors::error, this);
  _errorLabel->setWordWrap(true);
  _errorLabel->hide();
  column->addWidget(_errorLabel);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AuthFormField::setObscured(bool obscured) {
  _edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

bool AuthFormField::obscured() const { return _edit->echoMode() == QLineEdit::Password; }

void AuthFormField::setKeyboard(Keyboard keyboard) {
  // Starts from the base hint each time, so an earlier keyboard's restrictions don't linger.
  Qt::InputMethodHints hints = Qt::ImhNoAutoUppercase;
  if (keyboard == Keyboard::emailAddress) hints |= Qt::ImhEmailCharactersOnly;
  if (keyboard == Keyboard::number) hints |= Qt::ImhDigitsOnly;
  _edit->setInputMethodHints(hints);
}

void AuthFormField::setTrailing(QWidget* trailing) {
  // Null just removes the old widget, and the text gets its room back in _layoutBox(). Reparenting
  // hides a widget, which is why the layout step shows it again.
  delete _trailing;
  _trailing = trailing;
  if (_trailing) _trailing->setParent(_box);
  _layoutBox();
}

QString AuthFormField::text() const { return _edit->text(); }
void AuthFormField::setText(const QString& text) { _edit->setText(text); }

// The message stays as it is until the next call, even while the text changes. Without a validator
// the error becomes empty, which also clears an old one.
bool AuthFormField::validate() {
  _error = _validator ? _validator(_edit->text()) : QString();
  _errorLabel->setText(_error);
  _errorLabel->setVisible(!_error.isEmpty());
  _box->update();
  updateGeometry();
  return _error.isEmpty();
}

QColor AuthFormField::borderColor() const {
  if (!_error.isEmpty()) return colors::error;
  return _edit->hasFocus() ? colors::accent : colors::divider;
}

bool AuthFormField::labelFloats() const { return _edit->hasFocus() || !_edit->text().isEmpty(); }

bool AuthFormField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) _box->update();
  return QWidget::eventFilter(watched, event);
}

void AuthFormField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutBox();
}

void AuthFormField::_layoutBox() {
  // Example: at width 300 a 28 x 28 trailing widget sits at x 266, y 12; `right` becomes 38 and
  // the text gets 300 - 12 - 38 = 250, ending 4 px before the widget. Without one the text gets
  // 276.
  int right = kPadding;
  if (_trailing) {
    // Fixed-size buttons give no size hint of their own.
    const QSize s = _trailing->sizeHint().isValid() ? _trailing->sizeHint() : _trailing->minimumSize();
    _trailing->setGeometry(width() - s.width() - 6, (kBoxHeight - s.height()) / 2, s.width(), s.height());
    _trailing->show();
    right = s.width() + 10;
  }
  _edit->setGeometry(kPadding, 22, std::max(0, width() - kPadding - right), 24);
}

}  // namespace vp
