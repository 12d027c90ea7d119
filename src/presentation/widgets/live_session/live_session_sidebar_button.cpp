#include "presentation/widgets/live_session/live_session_sidebar_button.h"

#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

LiveSessionSidebarButton::LiveSessionSidebarButton(bool collapsed, QWidget* parent)
    : QWidget(parent), _collapsed(collapsed) {
  setObjectName(QStringLiteral("liveSessionSidebarButton"));
  setFixedHeight(40);
  setCursor(Qt::PointingHandCursor);
  if (collapsed) setToolTip(label());
}

QString LiveSessionSidebarButton::labelFor(bool live, int viewers) {
  if (!live) return QStringLiteral("Live Session");
  if (viewers <= 0) return QStringLiteral("Live · waiting for viewers");
  return QStringLiteral("Live · ") + QString::number(viewers) + QStringLiteral(" watching");
}

void LiveSessionSidebarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(_collapsed ? 8 : 12, 2, _collapsed ? -8 : -12, -2);
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 8));
    p.drawRoundedRect(area, 8, 8);
  }
  // A broadcast mark: a dot with two arcs.
  const QPointF centre = _collapsed ? area.center() : QPointF(area.left() + 21, area.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(colors::secondaryText);
  p.drawEllipse(centre, 2.2, 2.2);
  p.setPen(QPen(colors::secondaryText, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (double r : {5.0, 8.5}) {
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    p.drawArc(box, -45 * 16, 90 * 16);
    p.drawArc(box, 135 * 16, 90 * 16);
  }
  if (_collapsed) return;
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Light);
  p.setFont(f);
  p.setPen(colors::secondaryText);
  p.drawText(area.adjusted(42, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label());
}

}  // namespace vp
