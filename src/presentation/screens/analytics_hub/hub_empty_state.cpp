#include "presentation/screens/analytics_hub/hub_empty_state.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/icons/vorn_section_icons.h"

namespace vp {

namespace {

// The three small line drawings of the hub's empty states, 64 px.
class HubIcon : public QWidget {
 public:
  HubIcon(HubEmptyIcon icon, QWidget* parent) : QWidget(parent), _icon(icon) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colors::withOpacity(colors::secondaryText, 0.5);
    p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (_icon) {
      case HubEmptyIcon::compareArrows:
        p.drawLine(QPointF(12, 22), QPointF(48, 22));
        p.drawPolyline(QPolygonF({QPointF(40, 14), QPointF(50, 22), QPointF(40, 30)}));
        p.drawLine(QPointF(52, 42), QPointF(16, 42));
        p.drawPolyline(QPolygonF({QPointF(24, 34), QPointF(14, 42), QPointF(24, 50)}));
        break;
      case HubEmptyIcon::report:
        p.drawRoundedRect(QRectF(14, 8, 36, 48), 4, 4);
        for (double y : {20.0, 30.0, 40.0}) p.drawLine(QPointF(22, y), QPointF(42, y));
        break;
      case HubEmptyIcon::sparkle: {
        QPainterPath star;
        star.moveTo(32, 6);
        star.quadTo(34, 30, 58, 32);
        star.quadTo(34, 34, 32, 58);
        star.quadTo(30, 34, 6, 32);
        star.quadTo(30, 30, 32, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(star);
        break;
      }
      case HubEmptyIcon::clock:
        paintTimeAnalysisClock(p, 64, c);
        break;
    }
  }

 private:
  HubEmptyIcon _icon;
};

QLabel* text(const QString& s, int pt, QFont::Weight w, QWidget* parent) {
  auto* l = new QLabel(s, parent);
  QFont f = l->font();
  f.setPointSizeF(pt);
  f.setWeight(w);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colors::secondaryText);
  l->setPalette(p);
  l->setAlignment(Qt::AlignHCenter);
  return l;
}

}  // namespace

HubEmptyState::HubEmptyState(HubEmptyIcon icon, QString title, QString hint, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _hint(std::move(hint)) {
  auto* col = new QVBoxLayout(this);
  col->setAlignment(Qt::AlignCenter);
  col->setSpacing(0);
  col->addWidget(new HubIcon(icon, this), 0, Qt::AlignHCenter);
  col->addSpacing(16);
  col->addWidget(text(_title, 16, QFont::Medium, this));
  col->addSpacing(8);
  col->addWidget(text(_hint, 13, QFont::Normal, this));
}

}  // namespace vp
