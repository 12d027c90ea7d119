#include "presentation/widgets/styled_dropdown.h"

#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"

namespace vp {

StyledDropdown::StyledDropdown(QVariant value, QList<StyledDropdownItem> items,
                               std::function<void(const QVariant&)> onChanged, bool isCompact,
                               std::optional<QColor> backgroundColor, QWidget* parent)
    : DropdownFieldBase(parent), _value(std::move(value)), _items(std::move(items)), _onChanged(std::move(onChanged)),
      _compact(isCompact), _background(backgroundColor.value_or(colors::tallField)) {
  setFixedHeight(_compact ? 34 : 48);
  setMinimumWidth(80);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString StyledDropdown::shownText() const {
  for (const auto& item : _items)
    if (item.value == _value) return item.label;
  return _value.toString();
}

void StyledDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(_background);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  QFont f = font();
  f.setPixelSize(_compact ? 13 : 14);
  p.setFont(f);
  p.setPen(colors::text);
  const QRectF box(14, 0, width() - 14 - 32, height());
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, int(box.width())));
  paintGlyph(p, Glyph::dropDown, QRectF(width() - 30, (height() - 20) / 2.0, 20, 20), colors::secondaryText);
}

QWidget* StyledDropdown::buildListContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QPointer<StyledDropdown> self(this);
  for (const auto& item : _items) {
    auto* row = new DropdownListRow(item.label, [self, value = item.value] {
      if (!self) return;
      self->closeList();
      // Choosing the current value only closes the list.
      if (value != self->_value && self->_onChanged) self->_onChanged(value);
    }, content);
    row->setHighlighted(item.value == _value);
    column->addWidget(row);
  }
  column->addStretch(1);
  return content;
}

}  // namespace vp
