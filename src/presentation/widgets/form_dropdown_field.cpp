/*
 * Paints a closed form field and builds the rows its base class shows in the open list. A single
 * choice closes the list and reports the value; a multiple choice keeps the list open and reports
 * the whole set after each toggle. Toggles change a working copy, so the caller has to hand the
 * new selection back for the next opening to start from it.
 */
#include "presentation/widgets/form_dropdown_field.h"

#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {

FormDropdownField::FormDropdownField(QWidget* parent) : DropdownFieldBase(parent) {
  setFixedHeight(32);
  setMinimumWidth(80);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FormDropdownField::setPreview(QWidget* preview) {
  _preview = preview;
  if (_preview) {
    _preview->setParent(this);
    _preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Places the preview at once instead of waiting for the next resize. The handler ignores its
    // event, so passing null works.
    resizeEvent(nullptr);
  }
}

void FormDropdownField::resizeEvent(QResizeEvent*) {
  // Leaves 10 px on the left and 28 px for the arrow: a 200 px field gives the preview 162 px. The
  // floor at 0 covers fields narrower than 38 px.
  if (_preview) _preview->setGeometry(10, 0, std::max(0, width() - 10 - 28), height());
}

QColor FormDropdownField::borderColor() const {
  if (isOpen()) return colors::accent;
  return hovered() ? colors::secondaryText : colors::divider;
}

QString FormDropdownField::shownText() const {
  if (_valueText && !_valueText->isEmpty()) return *_valueText;
  return _hint.value_or(QString());
}

void FormDropdownField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(borderColor(), 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset centres the 1 px outline on whole pixels, keeping it sharp and inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  if (!_preview) {
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    const bool hasValue = _valueText && !_valueText->isEmpty();
    p.setPen(hasValue ? colors::text : colors::secondaryText);
    const QRectF box(10, 0, width() - 10 - 28, height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, int(box.width())));
  }
  paintGlyph(p, Glyph::dropDown, QRectF(width() - 26, (height() - 18) / 2.0, 18, 18), colors::secondaryText);
}

QWidget* FormDropdownField::buildListContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Collected before the rows are made, because the dot colour of each row is resolved against the
  // complete label list.
  std::vector<std::string> labels;
  for (const auto& item : _items) labels.push_back(item.label.toStdString());
  const auto* colorMap = _optionColors ? &*_optionColors : nullptr;
  // Every build starts again from the caller's selection and drops toggles that were not handed
  // back.
  _working = _selectedValues;
  // The rows' callbacks can run after the field is gone; the guarded pointer turns them into
  // no-ops.
  QPointer<FormDropdownField> self(this);
  for (const auto& item : _items) {
    DropdownListRow* row = nullptr;
    if (_multi) {
      row = new DropdownListRow(item.label, [self, value = item.value] { if (self) self->toggle(value); }, content);
      // A tap on the box and a tap on the rest of the row both lead to the same toggle. The name
      // and the value property let it find the box again later.
      auto* box = new RoundCheckbox(_working.contains(item.value),
                                    [self, value = item.value](bool) { if (self) self->toggle(value); }, 16);
      box->setObjectName(QStringLiteral("vpDropdownCheck"));
      box->setProperty("vpValue", item.value);
      row->setLeading(box);
    } else {
      row = new DropdownListRow(item.label, [self, value = item.value] {
        if (!self) return;
        self->closeList();
        if (self->_onChanged) self->_onChanged(value);
      }, content);
      row->setCurrent(item.selected);
      row->setHighlighted(item.selected);
    }
    if (_showDots) row->setDot(resolveOptionDotColor(item.label.toStdString(), labels, colorMap));
    column->addWidget(row);
  }
  if (_footer) {
    if (QWidget* footer = _footer([self] { if (self) self->closeList(); })) column->addWidget(footer);
  }
  column->addStretch(1);
  return content;
}

// Removing drops every copy of the value: toggling a in [a, b, a] leaves [b]. Boxes are then set
// from the working list, so they match it whichever part of the row was tapped.
void FormDropdownField::toggle(const QVariant& value) {
  if (_working.contains(value)) _working.removeAll(value); else _working.append(value);
  if (QWidget* panel = listPanel()) {
    for (auto* box : panel->findChildren<RoundCheckbox*>(QStringLiteral("vpDropdownCheck")))
      if (box->property("vpValue") == value) box->setValue(_working.contains(value));
  }
  // The callback gets its own list, which stays intact if the working one is replaced meanwhile.
  if (_onMultiChanged) _onMultiChanged(QList<QVariant>(_working));
}

}  // namespace vp
