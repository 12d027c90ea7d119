/*
 * Lets the user pick a currency from a fixed list or type a code of their own. The picker owns the
 * value and the custom mode, while its field reads both to paint itself and to build the menu
 * rows. A choice or a submitted code is only reported through the callback; the stored value
 * changes when the owner hands it back with setValue. Custom mode is separate from the value, so
 * the text field can be open while the value is still a built-in code.
 */
#include "presentation/screens/settings/widgets/currency_picker.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/number_formatters.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/settings/widgets/settings_font.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

namespace {

bool isBuiltIn(const std::string& code) {
  const auto& all = builtInCurrencies();
  return std::find(all.begin(), all.end(), code) != all.end();
}

// A code without an icon gives an empty string, and the painting code then leaves out both the
// symbol and the gap after it.
QString symbolOf(const std::string& code) {
  const auto symbol = currencyIcon(code);
  return symbol ? QString::fromStdString(*symbol) : QString();
}

}  // namespace

const std::vector<std::string>& builtInCurrencies() {
  static const std::vector<std::string> codes = {"USD", "EUR", "GBP", "USDT", "BTC", "ETH"};
  return codes;
}

CurrencyPopupRow::CurrencyPopupRow(const QString& code, const QString& symbol, bool selected,
                                   std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _code(code), _symbol(symbol), _selected(selected), _onTap(std::move(onTap)) {
  setFixedHeight(28);
}

// Selection wins over hover, so the chosen row does not change under the pointer.
QColor CurrencyPopupRow::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  return hovered() ? colors::withOpacity(colors::accent, 0.1) : QColor(Qt::transparent);
}

void CurrencyPopupRow::tapped() {
  if (_onTap) _onTap();
}

void CurrencyPopupRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (const QColor fill = fillColor(); fill.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QColor ink = _selected ? colors::accent : colors::text;
  p.setPen(ink);
  int x = 10;
  if (!_symbol.isEmpty()) {
    const QFont sf = settingsFont(font(), 11);
    p.setFont(sf);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _symbol);
    x += QFontMetrics(sf).horizontalAdvance(_symbol) + 8;
  }
  const QFont cf = settingsFont(font(), 11, _selected ? QFont::DemiBold : QFont::Normal);
  p.setFont(cf);
  // In a row 120 wide with a symbol 7 wide, the code starts at 10 + 7 + 8 = 25 and has 120 - 25 -
  // 10 = 85 to fill before it is elided. The lower bound of 0 covers rows too narrow for any text.
  const int room = std::max(0, width() - x - 10);
  p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(cf).elidedText(_code, Qt::ElideRight, room));
}

CurrencyPickerField::CurrencyPickerField(CurrencyPicker* picker) : DropdownFieldBase(picker), _picker(picker) {
  setFixedHeight(32);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// In custom mode this reads "Custom" whatever the value is, so a custom code shows only in the
// text field below.
QString CurrencyPickerField::labelText() const {
  return _picker->_showCustom ? QStringLiteral("Custom") : QString::fromStdString(_picker->_value);
}

QString CurrencyPickerField::symbolText() const {
  return _picker->_showCustom ? QString() : symbolOf(_picker->_value);
}

// Adds up the same steps that paintEvent walks through, so the two must change together. With a
// label 30 wide and a symbol 8 wide: 10 + 30 + 6 + 16 + 8 = 70, plus 8 + 8 for the symbol, is 86.
// Painting then puts the chevron at 62 to 78 and leaves 8 at the right.
QSize CurrencyPickerField::sizeHint() const {
  const QFont f = settingsFont(font(), 13);
  const QFontMetrics m(f);
  int w = 10 + m.horizontalAdvance(labelText()) + 6 + 16 + 8;
  if (const QString s = symbolText(); !s.isEmpty()) w += m.horizontalAdvance(s) + 8;
  return {w, 32};
}

void CurrencyPickerField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An open menu counts as full hover, so the field stays lit while the pointer is over the list.
  const double lit = isOpen() ? 1.0 : hoverProgress();
  if (lit > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(mix(QColor(Qt::transparent), colors::elevated, lit));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QFont f = settingsFont(font(), 13);
  const QFontMetrics m(f);
  p.setFont(f);
  int x = 10;
  if (const QString s = symbolText(); !s.isEmpty()) {
    p.setPen(colors::text);
    p.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, s);
    x += m.horizontalAdvance(s) + 8;
  }
  p.setPen(highlighted() ? colors::text : colors::secondaryText);
  const QString label = labelText();
  p.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  x += m.horizontalAdvance(label) + 6;
  paintGlyph(p, Glyph::chevronDown, QRectF(x, (height() - 16) / 2.0, 16, 16), colors::secondaryText);
}

QWidget* CurrencyPickerField::buildListContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The choice runs later from the event loop, when the picker may be gone; the timer is bound to
  // the picker and the pointer is checked again, so a late choice is dropped.
  QPointer<CurrencyPicker> picker(_picker);
  // A row first closes the menu, then makes its choice once the click is over.
  auto choose = [this, picker](std::string choice) {
    return [this, picker, choice] {
      closeList();
      QTimer::singleShot(0, picker, [picker, choice] {
        if (picker) picker->_onDropdownChanged(choice);
      });
    };
  };
  for (const auto& code : builtInCurrencies()) {
    // In custom mode no built-in row is marked, even if the value is still "USD"; the "Custom…"
    // row is marked instead.
    const bool selected = !_picker->_showCustom && _picker->_value == code;
    column->addWidget(new CurrencyPopupRow(QString::fromStdString(code), symbolOf(code), selected, choose(code),
                                           content));
  }
  column->addWidget(new CurrencyPopupRow(QStringLiteral("Custom…"), {}, _picker->_showCustom,
                                         choose(kCustomCurrencyChoice), content));
  return content;
}

CurrencyPicker::CurrencyPicker(const std::string& value, std::function<void(const std::string&)> onChanged,
                               QWidget* parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  _field = new CurrencyPickerField(this);
  column->addWidget(_field, 0, Qt::AlignLeft);
  _custom = new QLineEdit(this);
  _custom->setObjectName(QStringLiteral("vpCustomCurrency"));
  _custom->setPlaceholderText(QStringLiteral("Custom code"));
  _custom->setMaxLength(6);
  _custom->setFixedWidth(180);
  _custom->setFont(settingsFont(font(), 13));
  _custom->setStyleSheet(QStringLiteral(
      "QLineEdit { background: transparent; border: none; border-bottom: 1px solid #262A32; color: #F5F5F7;"
      " padding: 4px 10px; }"
      "QLineEdit:focus { border-bottom: 1px solid #4D9C76; }"));
  column->addWidget(_custom, 0, Qt::AlignLeft);
  connect(_custom, &QLineEdit::returnPressed, this, [this] { _submitCustom(); });
  // Any value outside the built-in list, an empty one included, starts in custom mode. This comes
  // after both child widgets are created because _applyCustomState uses them.
  _showCustom = !isBuiltIn(_value);
  _applyCustomState();
}

// The menu rows call back into the field, so the list is closed while the field still exists; the
// QWidget destructor deletes the field only after this body has run.
CurrencyPicker::~CurrencyPicker() { _field->closeList(); }

// An unchanged value returns early, so setting "USD" again while the user is typing a custom code
// neither closes the text field nor clears it.
void CurrencyPicker::setValue(const std::string& value) {
  if (value == _value) return;
  _value = value;
  _showCustom = !isBuiltIn(_value);
  _applyCustomState();
}

void CurrencyPicker::_applyCustomState() {
  // Only a real custom code is copied into the text field; a built-in value never appears there.
  if (_showCustom && !isBuiltIn(_value)) _custom->setText(QString::fromStdString(_value));
  if (!_showCustom) _custom->clear();
  _custom->setVisible(_showCustom);
  // The field has a fixed size policy, so its width follows the size hint and must be asked for
  // again whenever the label changes.
  _field->updateGeometry();
  _field->update();
}

// Opening custom mode calls no callback. A built-in choice leaves that mode and is reported, but
// _value stays as it is here, so the label shows the new code once the owner has called setValue.
void CurrencyPicker::_onDropdownChanged(const std::string& choice) {
  if (choice == kCustomCurrencyChoice) {
    // The value changes only when a code is submitted; the field keeps what it held.
    _showCustom = true;
    _custom->setVisible(true);
    _field->updateGeometry();
    _field->update();
    _custom->setFocus();
    return;
  }
  _showCustom = false;
  _custom->clear();
  _applyCustomState();
  if (_onChanged) _onChanged(choice);
}

// Runs on Return. The text is trimmed and an empty result is ignored; otherwise the code is passed
// on as typed, with no change of case and no check against the built-in list.
void CurrencyPicker::_submitCustom() {
  const std::string code = trimUtf8(_custom->text().toStdString());
  if (!code.empty() && _onChanged) _onChanged(code);
}

}  // namespace vp
