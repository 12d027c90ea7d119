#include "presentation/screens/analytics_hub/hub_title_strip.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "presentation/theme/app_colors.h"

namespace vp {

namespace {
constexpr int kArrowWidth = 28;
constexpr int kFadeWidth = 24;
}

HubStripArrow::HubStripArrow(Side side, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _side(side), _onTap(std::move(onTap)) {
  setToolTip(side == Side::back ? QStringLiteral("Scroll left") : QStringLiteral("Scroll right"));
}

void HubStripArrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const bool back = _side == Side::back;
  const double cx = back ? box.width() / 2 - 2 : box.width() / 2 + 2;
  const double cy = box.center().y();
  const double h = hoverProgress();
  QPainterPath circle;
  circle.addEllipse(QPointF(cx, cy), 11, 11);
  p.fillPath(circle, mix(colors::surface, colors::elevated, h));
  p.setPen(QPen(mix(colors::secondaryText, colors::text, h), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double dx = back ? 2.0 : -2.0;
  p.drawPolyline(QPolygonF({QPointF(cx + dx, cy - 4), QPointF(cx - dx, cy), QPointF(cx + dx, cy + 4)}));
}

HubTitleStrip::HubTitleStrip(QWidget* parent) : QWidget(parent) {
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes to the titles themselves; the strip follows the focused one.
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  _rowWidget = new QWidget(_scroll);
  _row = new QHBoxLayout(_rowWidget);
  _row->setContentsMargins(0, 0, 0, 0);
  _scroll->setWidget(_rowWidget);
  _rowWidget->installEventFilter(this);
  // The wheel over the titles scrolls sideways, handled here rather than by the area.
  _scroll->viewport()->installEventFilter(this);

  _back = new HubStripArrow(HubStripArrow::Side::back, [this] { step(HubStripArrow::Side::back); }, this);
  _forward = new HubStripArrow(HubStripArrow::Side::forward, [this] { step(HubStripArrow::Side::forward); }, this);
  _back->hide();
  _forward->hide();

  _anim = new QVariantAnimation(this);
  _anim->setDuration(200);
  _anim->setEasingCurve(QEasingCurve::OutCubic);
  connect(_anim, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { _scroll->horizontalScrollBar()->setValue(v.toInt()); });
  connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placeArrows(); });
  connect(_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _placeArrows(); });
}

int HubTitleStrip::offset() const { return _scroll->horizontalScrollBar()->value(); }
int HubTitleStrip::maxOffset() const { return _scroll->horizontalScrollBar()->maximum(); }

QSize HubTitleStrip::minimumSizeHint() const { return {2 * kArrowWidth + 80, 32}; }

void HubTitleStrip::keepInView(QWidget* title) {
  _kept = title;
  _revealed = false;
  _reveal();
}

void HubTitleStrip::_reveal() {
  if (!_kept || _kept->parentWidget() != _rowWidget || !isVisible()) return;
  QWidget* title = _kept;
  _anim->stop();
  // Lay the titles out now rather than on the next turn of the loop, so the scroll lands
  // on their real places; scrolling may bring an arrow in, which narrows the view.
  for (int round = 0; round < 2; ++round) {
    _row->activate();
    const QSize want(std::max(_scroll->viewport()->width(), _rowWidget->minimumSizeHint().width()),
                     _scroll->viewport()->height());
    if (_rowWidget->size() != want) _rowWidget->resize(want);
    _row->activate();
    _scroll->ensureWidgetVisible(title, kFadeWidth, 0);
    _placeArrows();
  }
  _revealed = true;
}

void HubTitleStrip::step(HubStripArrow::Side side) {
  const int page = std::max(40, _scroll->viewport()->width() - 2 * kFadeWidth);
  const int target = offset() + (side == HubStripArrow::Side::back ? -page : page);
  _scrollTo(target, true);
}

void HubTitleStrip::_scrollTo(int x, bool animated) {
  const int clamped = std::clamp(x, 0, maxOffset());
  _anim->stop();
  if (!animated || clamped == offset()) {
    _scroll->horizontalScrollBar()->setValue(clamped);
    return;
  }
  _anim->setStartValue(offset());
  _anim->setEndValue(clamped);
  _anim->start();
}

void HubTitleStrip::_placeArrows() {
  if (_placing) return;
  _placing = true;
  // The arrows take room from the titles' view, which changes how far it scrolls; a few
  // rounds settle it.
  for (int round = 0; round < 3; ++round) {
    const bool back = offset() > 0;
    const bool forward = offset() < maxOffset();
    const int left = back ? kArrowWidth : 0;
    const int right = forward ? kArrowWidth : 0;
    _back->setGeometry(0, 0, kArrowWidth, height());
    _forward->setGeometry(width() - kArrowWidth, 0, kArrowWidth, height());
    _back->setVisible(back);
    _forward->setVisible(forward);
    const QRect view(left, 0, std::max(0, width() - left - right), height());
    if (_scroll->geometry() == view) break;
    _scroll->setGeometry(view);
  }
  _updateFade();
  _placing = false;
}

void HubTitleStrip::_updateFade() {
  // A title cut by the view's edge fades out towards the arrow.
  const bool back = _back->isVisible();
  const bool forward = _forward->isVisible();
  if (!back && !forward) {
    _scroll->setGraphicsEffect(nullptr);
    _fade = nullptr;
    return;
  }
  if (!_fade) {
    _fade = new QGraphicsOpacityEffect(_scroll);
    _scroll->setGraphicsEffect(_fade);
  }
  const double w = std::max(1, _scroll->width());
  const double edge = std::min(0.45, kFadeWidth / w);
  QLinearGradient mask(0, 0, w, 0);
  mask.setColorAt(0, back ? Qt::transparent : Qt::black);
  mask.setColorAt(edge, Qt::black);
  mask.setColorAt(1 - edge, Qt::black);
  mask.setColorAt(1, forward ? Qt::transparent : Qt::black);
  _fade->setOpacity(1.0);
  _fade->setOpacityMask(mask);
}

void HubTitleStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeArrows();
  // A new width (another tab's controls, a resized window) keeps the active title in view.
  if (event->size().width() != event->oldSize().width()) _revealed = false;
  if (!_revealed) _reveal();
}

void HubTitleStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _placeArrows();
  if (!_revealed) _reveal();
}

void HubTitleStrip::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  int dx = 0;
  if (!pixels.isNull())
    dx = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
  else
    dx = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 2;
  if (dx == 0 || maxOffset() == 0) {
    event->ignore();
    return;
  }
  _scrollTo(offset() - dx, false);
  event->accept();
}

bool HubTitleStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  if (watched == _rowWidget && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    // The titles get their places after this event; look at them once they have.
    QMetaObject::invokeMethod(
        this, [this] {
          _placeArrows();
          if (!_revealed) _reveal();
        },
        Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vp
