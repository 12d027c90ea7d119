#include "presentation/widgets/labeled_dropdown.h"

#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

LabeledDropdown::LabeledDropdown(const QString& label, const QString& valueText, QList<LabeledDropdownItem> items,
                                 std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : DropdownFieldBase(parent), _label(label), _valueText(valueText), _items(std::move(items)),
      _onChanged(std::move(onChanged)) {
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont LabeledDropdown::valueFont() const {
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  return f;
}

QSize LabeledDropdown::sizeHint() const {
  QFont f = font();
  f.setPixelSize(12);
  const int w = QFontMetrics(f).horizontalAdvance(_label + QStringLiteral(": ")) +
                QFontMetrics(valueFont()).horizontalAdvance(_valueText) + 10 + 2 + 16 + 6;
  return {w, 30};
}

QColor LabeledDropdown::fillColor() const { return (hovered() || isOpen()) ? colors::elevated : QColor(Qt::transparent); }
QColor LabeledDropdown::valueColor() const { return (hovered() || isOpen()) ? colors::text : colors::secondaryText; }

void LabeledDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(isOpen() ? colors::elevated : mix(QColor(Qt::transparent), colors::elevated, hoverProgress()));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  QFont f = font();
  f.setPixelSize(12);
  const QString head = _label + QStringLiteral(": ");
  double x = 10;
  p.setFont(f);
  p.setPen(colors::secondaryText);
  p.drawText(QRectF(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, head);
  x += QFontMetrics(f).horizontalAdvance(head);
  p.setFont(valueFont());
  p.setPen(valueColor());
  p.drawText(QRectF(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, _valueText);
  x += QFontMetrics(valueFont()).horizontalAdvance(_valueText) + 2;
  paintGlyph(p, Glyph::dropDown, QRectF(x, (height() - 16) / 2.0, 16, 16), colors::secondaryText);
}

QWidget* LabeledDropdown::buildListContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QPointer<LabeledDropdown> self(this);
  for (const auto& item : _items) {
    auto* row = new DropdownListRow(item.label, [self, value = item.value] {
      if (!self) return;
      self->closeList();
      if (self->_onChanged) self->_onChanged(value);
    }, content);
    row->setCurrent(item.selected);
    row->setHighlighted(item.selected);
    if (item.onPrevious || item.onNext) row->setSteps(item.onPrevious, item.onNext);
    column->addWidget(row);
  }
  return content;
}

}  // namespace vp
