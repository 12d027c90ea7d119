/*
 * Draws tooltips as styled labels inside the application's own window, by two routes that share
 * makeKitTooltipBubble(). SidebarTooltip wraps one child and shows a bubble to its right after a
 * hover delay, while KitToolTips filters application events and replaces the standard tool tips of
 * widgets. In both, the bubble is a child of the window and not of the widget it describes, so the
 * code that showed it must also remove it.
 */
#include "presentation/widgets/sidebar/sidebar_tooltip.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

// The bubble belongs to the window, so without this it would stay on screen after a sidebar
// rebuild deletes the wrapper.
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
      // Checked again when the delay ends, since the tooltip may have been disabled or hidden in
      // the meantime.
      if (_enabled && isVisible()) showBubble();
    });
  }
  _timer->start(kShowDelayMs);
}

void SidebarTooltip::hideBubble() {
  if (_timer) _timer->stop();
  if (_bubble) _bubble->deleteLater();
  // Cleared at once although deletion is deferred, so that showBubble() can create a new bubble
  // straight away.
  _bubble = nullptr;
}

void SidebarTooltip::showBubble() {
  if (_bubble) return;
  QWidget* top = window();
  QWidget* bubble = makeKitTooltipBubble(top, _message, _maxWidth);
  const QPoint rightCentre = mapTo(top, QPoint(width(), height() / 2));
  // Placed 8 px to the right and centred vertically: a 75 by 40 wrapper at (0, 100) with a bubble
  // 30 px high puts it at (83, 105).
  bubble->move(rightCentre.x() + 8, rightCentre.y() - bubble->height() / 2);
  bubble->show();
  bubble->raise();
  _bubble = bubble;
}

QWidget* makeKitTooltipBubble(QWidget* window, const QString& text, std::optional<int> maxWidth) {
  auto* bubble = new QLabel(text, window);
  bubble->setObjectName(QStringLiteral("sidebarTooltipBubble"));
  // The pointer passes through the bubble, so a bubble under the cursor does not trigger a leave
  // event on the widget below.
  bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
  bubble->setStyleSheet(QStringLiteral("QLabel { background: #1A1D22; color: #F5F5F7; border: 1px solid #262A32;"
                                       " border-radius: 6px; padding: 6px 10px; font-size: 12px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(bubble);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  bubble->setGraphicsEffect(shadow);
  bubble->adjustSize();
  // One line when it fits; wrapped at the widest allowed otherwise.
  if (maxWidth && bubble->width() > *maxWidth) {
    bubble->setWordWrap(true);
    bubble->setFixedWidth(*maxWidth);
    bubble->setFixedHeight(bubble->heightForWidth(*maxWidth));
  }
  return bubble;
}

namespace {

// Shows the kit's bubble for every widget's standard tool tip, below the widget (above it
// when the window has no room below), in the widget's window, instead of the platform's
// tool tip window.
class KitToolTips : public QObject {
 public:
  using QObject::QObject;
  static KitToolTips* instance;
  // Guarded pointers, because the window may destroy the bubble or the anchor on its own; they
  // then read as null.
  QPointer<QWidget> bubble;
  QPointer<QWidget> anchor;

  void hide() {
    if (bubble) bubble->deleteLater();
    bubble = nullptr;
    anchor = nullptr;
  }

  void show(QWidget* widget) {
    const QString text = widget->toolTip();
    if (bubble && anchor == widget) return;
    hide();
    QWidget* top = widget->window();
    QWidget* shown = makeKitTooltipBubble(top, text, 320);
    shown->setObjectName(QStringLiteral("kitToolTip"));
    const QRect box(widget->mapTo(top, QPoint(0, 0)), widget->size());
    constexpr int gap = 6, margin = 4;
    int x = box.center().x() - shown->width() / 2;
    // Keeps the bubble 4 px inside the window. The inner max stops the upper bound falling below
    // the lower one in a narrow window, which std::clamp does not allow.
    x = std::clamp(x, margin, std::max(margin, top->width() - shown->width() - margin));
    int y = box.bottom() + 1 + gap;
    // Moves above only if the bubble overflows below and fits above. In a window 600 px high, a 30
    // px widget at y 560 with a 28 px bubble gives 596 below, which overflows, so it goes to 526.
    if (y + shown->height() > top->height() - margin && box.top() - gap - shown->height() >= margin)
      y = box.top() - gap - shown->height();
    shown->move(x, y);
    shown->show();
    shown->raise();
    bubble = shown;
    anchor = widget;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty()) return false;  // item views and friends
        show(widget);
        // Consuming the event keeps Qt from opening its own tool tip as well; the other cases
        // return false so that normal handling continues.
        return true;
      }
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::Wheel:
        if (bubble && watched == anchor) hide();
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::WindowDeactivate:
        if (bubble) hide();
        return false;
      case QEvent::ToolTipChange:
        // The bubble holds a copy of the old text, so it is removed rather than left out of date.
        if (bubble && watched == anchor) hide();
        return false;
      default:
        return false;
    }
  }
};

KitToolTips* KitToolTips::instance = nullptr;

}  // namespace

void installKitToolTips(QApplication& app) {
  // A repeated call does nothing, so there is never a second filter.
  if (KitToolTips::instance) return;
  KitToolTips::instance = new KitToolTips(&app);
  app.installEventFilter(KitToolTips::instance);
}

QWidget* activeKitToolTip() { return KitToolTips::instance ? KitToolTips::instance->bubble.data() : nullptr; }

}  // namespace vp
