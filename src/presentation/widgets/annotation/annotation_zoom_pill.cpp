/*
 * Draws a zoom control of two step buttons around a percentage read-out, over a blurred copy of
 * the widgets behind it. Taps only ask the controller for a new scale; the read-out and the
 * buttons' limits change when the controller notifies back. Those notifications, repaint ticks,
 * moves, resizes and shows all ask for a fresh backdrop, and a pending flag folds them into one
 * deferred grab. Painting just lays a dark tint over the last grab.
 */
#include "presentation/widgets/annotation/annotation_zoom_pill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/blurred_dialog.h"

namespace vp::annotation {

namespace {
const QColor kInk(0xCF, 0xCF, 0xD3);
}

ZoomBtn::ZoomBtn(bool wide, QWidget* parent) : KitControl(parent) { setFixedSize(wide ? 48 : 26, 26); }

void ZoomBtn::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  // Must follow the assignment, since acceptsPointer() reads _onTap.
  refreshInteractivity();
  update();
}

void ZoomBtn::setContent(const QString& glyph, const QString& text) {
  // The pill sets the read-out on every controller notification, so unchanged content must not
  // cost a repaint.
  if (_glyph == glyph && _text == text) return;
  _glyph = glyph;
  _text = text;
  update();
}

void ZoomBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A button disabled under the pointer drops its highlight at once.
  const double t = interactive() ? hoverProgress() : 0;
  if (t > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, static_cast<int>(std::lround(255 * 0.1 * t))));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
  p.setOpacity(tappable() ? 1.0 : 0.45);
  if (!_glyph.isEmpty()) {
    paintMaterialIcon(p, _glyph, QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14), kInk);
    return;
  }
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  p.setFont(tabularFont(f));
  p.setPen(kInk);
  p.drawText(rect(), Qt::AlignCenter, _text);
}

AnnotationZoomPill::AnnotationZoomPill(AnnotationController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 3, 4, 3);
  row->setSpacing(1);
  // The pill takes its size from the row: 4 + 26 + 1 + 48 + 1 + 26 + 4 = 110 wide and 3 + 26 + 3 =
  // 32 high. The fixed box of the label keeps this the same from 25% to 400%.
  row->setSizeConstraint(QLayout::SetFixedSize);
  _minus = new ZoomBtn(false, this);
  _minus->setObjectName(QStringLiteral("zoomOut"));
  _minus->setContent(QStringLiteral("remove"), {});
  _label = new ZoomBtn(true, this);
  _label->setObjectName(QStringLiteral("zoomReset"));
  _label->setOnTap([this] { _controller->zoomTo(1); });
  _plus = new ZoomBtn(false, this);
  _plus->setObjectName(QStringLiteral("zoomIn"));
  _plus->setContent(QStringLiteral("add"), {});
  row->addWidget(_minus);
  row->addWidget(_label);
  row->addWidget(_plus);
  _listener = _controller->addListener([this] {
    _sync();
    _scheduleBackdrop();
  });
  _repaintListener = _controller->repaintTick().addListener([this] { _scheduleBackdrop(); });
  _sync();
}

AnnotationZoomPill::~AnnotationZoomPill() {
  // Both callbacks capture this, and the controller outlives the pill.
  _controller->removeListener(_listener);
  _controller->repaintTick().removeListener(_repaintListener);
}

void AnnotationZoomPill::_sync() {
  const double s = _controller->view().scale;
  // An empty function disables the button at its limit. From 0.3, minus gives 0.2, which is
  // clamped to 0.25; the next sync then finds 0.25 > 0.25 false.
  _minus->setOnTap(s > kMinStep ? std::function<void()>([this] { _zoomBy(-0.1); }) : std::function<void()>());
  _plus->setOnTap(s < kMaxStep ? std::function<void()>([this] { _zoomBy(0.1); }) : std::function<void()>());
  _label->setContent({}, QString::number(static_cast<long long>(std::llround(s * 100))) + QStringLiteral("%"));
}

void AnnotationZoomPill::_zoomBy(double step) {
  _controller->zoomTo(std::clamp(_controller->view().scale + step, kMinStep, kMaxStep));
}

void AnnotationZoomPill::_scheduleBackdrop() {
  // A hidden pill skips the grab; showEvent asks again once it appears.
  if (_backdropPending || !isVisible()) return;
  _backdropPending = true;
  // Once per burst of repaints, after the surface below has taken the change.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the grab, so a change arriving during it can schedule another.
    _backdropPending = false;
    refreshBackdrop();
  });
}

void AnnotationZoomPill::refreshBackdrop() {
  QWidget* under = parentWidget();
  if (!under || width() <= 0 || height() <= 0) {
    _backdrop = {};
    return;
  }
  // Blur a margin of three sigmas around the pill so its edges blur like its middle.
  const int m = static_cast<int>(std::ceil(kBlurSigma * 3));
  // Parent coordinates, as are the siblings' geometries below. With a sigma of 10 the margin is
  // 30, cut off at the parent's edges.
  const QRect area = geometry().adjusted(-m, -m, m, m).intersected(under->rect());
  if (area.isEmpty()) {
    _backdrop = {};
    return;
  }
  const qreal dpr = devicePixelRatioF();
  QPixmap shot(area.size() * dpr);
  shot.setDevicePixelRatio(dpr);
  shot.fill(Qt::transparent);
  {
    QPainter p(&shot);
    if (under->isWindow() || under->autoFillBackground())
      p.fillRect(QRect(QPoint(), area.size()), under->palette().window());
    // Only the siblings stacked below the pill lie behind it.
    for (QObject* o : under->children()) {
      // Children are kept in stacking order, so stopping here also keeps the pill from rendering
      // itself.
      if (o == this) break;
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow() || !w->isVisible() || !w->geometry().intersects(area)) continue;
      const QRect part = w->geometry().intersected(area);
      // A widget that fills no background of its own must not get the palette's here.
      const QWidget::RenderFlags flags =
          w->autoFillBackground() ? QWidget::DrawWindowBackground | QWidget::DrawChildren : QWidget::DrawChildren;
      // The target point is relative to the grabbed area, the region to the widget itself: for an
      // area from x = 70 and a widget at x = 50, drawing starts at 0 from the widget's own x = 20.
      w->render(&p, part.topLeft() - area.topLeft(), QRegion(part.translated(-w->pos())), flags);
    }
  }
  const QPixmap soft = blurredPixmap(shot, kBlurSigma);
  const QPoint offset = pos() - area.topLeft();
  // QPixmap::copy counts device pixels: an offset of 30 at a ratio of 2 is 60.
  _backdrop = soft.copy(QRect(offset * dpr, size() * dpr));
  _backdrop.setDevicePixelRatio(dpr);
  update();
}

void AnnotationZoomPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setClipPath(pill);
  // Without a backdrop the tint alone is painted.
  if (!_backdrop.isNull()) p.drawPixmap(0, 0, _backdrop);
  p.fillPath(pill, QColor(0x12, 0x12, 0x12, 0x99));
}

void AnnotationZoomPill::moveEvent(QMoveEvent*) { _scheduleBackdrop(); }
void AnnotationZoomPill::resizeEvent(QResizeEvent*) { _scheduleBackdrop(); }
void AnnotationZoomPill::showEvent(QShowEvent*) { _scheduleBackdrop(); }

}  // namespace vp::annotation
