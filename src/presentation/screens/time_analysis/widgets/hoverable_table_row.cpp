/*
 * Keeps one flag, set on enter and cleared on leave, each time with an update(), so that the paint
 * event either fills a rounded rectangle or draws nothing. Children paint over their parent, so
 * the fill shows where the content itself leaves the background transparent.
 */
#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"

#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"

namespace vp {

HoverableTableRow::HoverableTableRow(QWidget* content, QWidget* parent) : QWidget(parent), _content(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  setAttribute(Qt::WA_Hover);
}

void HoverableTableRow::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void HoverableTableRow::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void HoverableTableRow::paintEvent(QPaintEvent*) {
  if (!_hovered) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::elevated, 0.55));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace vp
