#include "presentation/widgets/sidebar/sidebar_tooltip.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"

namespace vp {

SidebarTooltip::SidebarTooltip(QWidget* child, const QString& message, bool enabled, std::optional<int> maxWidth,
                               QWidget* parent)
    : QWidget(parent), _message(message), _enabled(enabled), _maxWidth(maxWidth) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) {
    child->setParent(this);
    layout->addWidget(child);
  }
}

SidebarTooltip::~SidebarTooltip() { hideBubble(); }

bool SidebarTooltip::isPending() const { return _timer && _timer->isActive(); }

void SidebarTooltip::setEnabledTooltip(bool enabled) {
  _enabled = enabled;
  if (!enabled) hideBubble();
}

void SidebarTooltip::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (_enabled) scheduleShow();
}

void SidebarTooltip::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hideBubble();
}

void SidebarTooltip::scheduleShow() {
  if (!_timer) {
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
      if (_enabled && isVisible()) showBubble();
    });
  }
  _timer->start(kShowDelayMs);
}

void SidebarTooltip::hideBubble() {
  if (_timer) _timer->stop();
  if (_bubble) _bubble->deleteLater();
  _bubble = nullptr;
}

void SidebarTooltip::showBubble() {
  if (_bubble) return;
  QWidget* top = window();
  auto* bubble = new QLabel(_message, top);
  bubble->setObjectName(QStringLiteral("sidebarTooltipBubble"));
  bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
  bubble->setWordWrap(_maxWidth.has_value());
  if (_maxWidth) bubble->setMaximumWidth(*_maxWidth);
  bubble->setStyleSheet(QStringLiteral("QLabel { background: #1A1D22; color: #F5F5F7; border: 1px solid #262A32;"
                                       " border-radius: 6px; padding: 6px 10px; font-size: 12px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(bubble);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  bubble->setGraphicsEffect(shadow);
  bubble->adjustSize();
  const QPoint rightCentre = mapTo(top, QPoint(width(), height() / 2));
  bubble->move(rightCentre.x() + 8, rightCentre.y() - bubble->height() / 2);
  bubble->show();
  bubble->raise();
  _bubble = bubble;
}

}  // namespace vp
