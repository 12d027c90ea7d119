/*
 * Lays out a row of optional leading widget, label and optional trailing widget, with a hover fill
 * behind them. The label is shortened to the room it gets on each resize, and its colour is
 * brought up to date while painting.
 */
#include "presentation/widgets/selectable_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

SelectableRow::SelectableRow(const QString& label, std::function<void()> onTap, QWidget* leading, QWidget* trailing,
                             bool enabled, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)), _leading(leading), _trailing(trailing),
      _enabled(enabled) {
  setFixedHeight(30);  // a 28 high box with a 1 px margin above and below
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 1, 8, 1);
  row->setSpacing(8);
  if (_leading) row->addWidget(_leading);
  _text = new QLabel(this);
  _text->setMinimumWidth(0);
  // With the width hint ignored, a long label cannot widen the row; it gets the space left over
  // and is elided.
  _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Lets the mouse reach the row itself, so the text is part of the tap area.
  _text->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(_text, 1);
  if (_trailing) row->addWidget(_trailing);
  refreshInteractivity();
}

QColor SelectableRow::labelColor() const { return interactive() ? colors::text : colors::disabledText; }

QColor SelectableRow::fillColor() const {
  return hovered() && interactive() ? colors::withOpacity(colors::accent, 0.1) : QColor(Qt::transparent);
}

QString SelectableRow::shownLabel() const { return _text->text(); }

void SelectableRow::resizeEvent(QResizeEvent* e) {
  KitControl::resizeEvent(e);
  // Elides from the full label, not the shown text, so a row that grows gets its words back.
  _text->setText(_text->fontMetrics().elidedText(_label, Qt::ElideRight, std::max(0, _text->width())));
}

void SelectableRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = fillColor();
  if (fill.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 6, 6);
  }
  QPalette pal = _text->palette();
  // The palette is set only on a real change, since setting it asks for another repaint and doing
  // so on every paint could go on without end.
  if (pal.color(QPalette::WindowText) != labelColor()) {
    pal.setColor(QPalette::WindowText, labelColor());
    _text->setPalette(pal);
  }
}

}  // namespace vp
