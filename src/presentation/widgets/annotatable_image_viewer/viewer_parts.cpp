/*
 * Supplies the widgets that show an image with its notes: an overlay for the notes, a layer that
 * puts the image under a pan and zoom, and a painted button. The overlay paints light lists
 * directly and hands heavy ones to a worker, whose picture returns through a queued call and is
 * kept only if nothing has changed since. The layer lets a ContainFitImage transform itself, while
 * any other child is grabbed once, hidden, and drawn from that picture. Widget state is touched on
 * the UI thread alone; the worker gets copies.
 */
#include "presentation/widgets/annotatable_image_viewer/viewer_parts.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_painter.h"
#include "presentation/widgets/clickable.h"
#include "services/platform/worker_pool.h"

namespace vp::annotation {

NotesOverlay::NotesOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void NotesOverlay::setNotes(const DrawingList& drawings, std::optional<QSizeF> intrinsicSize) {
  if (drawings == _drawings && intrinsicSize == _size) return;
  _drawings = drawings;
  _size = intrinsicSize;
  // Must be settled before _invalidate, which reads it to decide whether a worker is needed.
  _direct = paintWork(_drawings) <= kDirectPaintPoints;
  _invalidate();
}

// Three shapes and one stroke of 5000 points make 4 + 5000 = 5004, which is above
// kDirectPaintPoints and goes to the worker.
size_t NotesOverlay::paintWork(const DrawingList& drawings) {
  size_t work = drawings.size();
  for (const DrawingPtr& d : drawings)
    if (d && d->kind() == DrawingKind::pencilPermanent) work += static_cast<const PencilPermanent&>(*d).points.size();
  return work;
}

bool NotesOverlay::notesReady() const {
  // With no notes or no image size there is nothing to wait for, so that counts as ready. A
  // picture made for an earlier widget size does not.
  return _direct || _drawings.empty() || !_size || (_pictureFor == size() && !_picture.isNull());
}

void NotesOverlay::resizeEvent(QResizeEvent*) {
  // Directly painted notes take the current size in each paint, so only a stored picture goes
  // stale here.
  if (!_direct) _invalidate();
}

void NotesOverlay::_invalidate() {
  // Raising the number outdates a job still running, even when no new one is started below. The
  // old picture is dropped too, so outdated notes are not shown in the meantime.
  ++_generation;
  _picture = QImage();
  _pictureFor = {};
  update();
  if (_direct || _drawings.empty() || !_size || width() <= 0 || height() <= 0) return;
  const int generation = _generation;
  const QSize box = size();
  // Size, pixel ratio and notes are copied here, because the worker must not read the widget from
  // its own thread.
  const qreal dpr = devicePixelRatioF();
  const DrawingList drawings = _drawings;  // items are immutable: safe to share with the worker
  const QSizeF pixels = *_size;
  // Turns null if the overlay is deleted while the job runs; it is looked at only back on the UI
  // thread.
  QPointer<NotesOverlay> self(this);
  vp::workerPool().start([self, generation, box, dpr, drawings, pixels] {
    // The picture is made in device pixels: a 300 x 200 box at a ratio of 1.5 gives 450 x 300.
    // Setting the ratio before the painter starts lets paintNotes go on working in widget units.
    QImage picture((QSizeF(box) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
      QPainter p(&picture);
      paintNotes(p, QSizeF(box), drawings, pixels);
    }
    // The application object is the context, not the overlay, since the overlay may be gone by
    // then; it also brings the call to the UI thread.
    QMetaObject::invokeMethod(
        qApp, [self, generation, box, picture] {
          if (!self || generation != self->_generation) return;
          self->_picture = picture;
          self->_pictureFor = box;
          self->update();
          emit self->notesPictured();
        },
        Qt::QueuedConnection);
  });
}

void NotesOverlay::paintNotes(QPainter& p, QSizeF box, const DrawingList& drawings, QSizeF s) {
  if (drawings.empty() || !(s.width() > 0) || !(s.height() > 0)) return;
  // Notes of 1600 x 900 in an 800 x 800 box get k = 0.5, cover 800 x 450 and start at (0, 175).
  const double k = std::min(box.width() / s.width(), box.height() / s.height());
  if (!(k > 0)) return;
  p.save();
  p.translate((box.width() - s.width() * k) / 2, (box.height() - s.height() * k) / 2);
  p.scale(k, k);
  AnnotationPaintInputs in;
  in.drawings = drawings;
  AnnotationPainter(std::move(in)).paint(p, s);
  p.restore();
}

void NotesOverlay::paintEvent(QPaintEvent*) {
  if (!_size || _drawings.empty()) return;
  QPainter p(this);
  if (_direct) {
    paintNotes(p, QSizeF(size()), _drawings, *_size);
    return;
  }
  // Until a picture of the right size has arrived nothing is drawn, rather than notes that are out
  // of place.
  if (_pictureFor == size() && !_picture.isNull()) p.drawImage(QPointF(0, 0), _picture);
}

ViewLayer::ViewLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

// Takes over the child and deletes the one before it, so the check for the same pointer has to
// come first. Null just empties the layer.
void ViewLayer::setChild(QWidget* child) {
  if (_child == child) return;
  delete _child;
  _child = child;
  _picture = QPixmap();
  if (_child) {
    // Giving a widget a new parent hides it, hence the explicit show.
    _child->setParent(this);
    _child->show();
  }
  _place();
}

void ViewLayer::setView(std::optional<ViewTransform> view, QMarginsF insets) {
  // A new scale or offset alone keeps the picture, since that is applied while painting. A switch
  // of mode or other insets changes the area the picture was taken for.
  const bool modeChanged = view.has_value() != _view.has_value() || insets != _insets;
  _view = view;
  _insets = view ? insets : QMarginsF();
  if (modeChanged) _picture = QPixmap();
  _place();
  update();
}

void ViewLayer::resizeEvent(QResizeEvent*) {
  _picture = QPixmap();
  _place();
}

void ViewLayer::_place() {
  if (!_child) return;
  if (auto* image = qobject_cast<ContainFitImage*>(_child)) {
    image->setGeometry(rect());
    image->setView(_view, _insets);
    image->show();
    return;
  }
  if (!_view) {
    _child->setGeometry(rect());
    _child->show();
    return;
  }
  // Any other image is pictured once at the drawing area's size, then drawn transformed.
  const QRect area = QRectF(rect()).marginsRemoved(_insets).toAlignedRect();
  // The geometry is set before the grab so that the child lays itself out at the drawing area's
  // size. An empty area leaves the picture null, and paintEvent then draws nothing.
  if (_picture.isNull() && !area.isEmpty()) {
    _child->setGeometry(area);
    _child->show();
    _picture = _child->grab();
  }
  // Left visible, the untransformed child would cover or double its own picture.
  _child->hide();
}

void ViewLayer::paintEvent(QPaintEvent*) {
  if (!_view || _picture.isNull() || qobject_cast<ContainFitImage*>(_child)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // A point is moved by the offset, then scaled, then shifted by the insets: with inset 20, scale
  // 2 and offset 5, x 10 lands at 20 + 2 * (10 + 5) = 50.
  p.translate(_insets.left(), _insets.top());
  p.scale(_view->scale, _view->scale);
  p.translate(_view->offset.x, _view->offset.y);
  // A grabbed pixmap is in device pixels; 600 of them at a ratio of 2 are drawn 300 units wide.
  const QSizeF logical = QSizeF(_picture.size()) / _picture.devicePixelRatio();
  p.drawPixmap(QRectF(QPointF(0, 0), logical), _picture, QRectF(_picture.rect()));
}

InlineButton::InlineButton(bool compact, Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _side(compact ? 32 : 40), _glyphSize(compact ? 16 : 18) {
  setFixedSize(_side, _side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The face stays empty and ignores the mouse: the ink well above it gets the taps, and the
  // visible button is painted in paintEvent.
  auto* face = new QWidget;
  face->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* well = new AppInkWell(face, std::move(onTap), 12);
  well->setObjectName(QStringLiteral("inkWell"));
  layout->addWidget(well);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(colors::withOpacity(colors::primary, 0.35));
  shadow->setOffset(0, 4);
  shadow->setBlurRadius(14);
  setGraphicsEffect(shadow);
}

void InlineButton::setLook(Look look) {
  _look = std::move(look);
  update();
}

void InlineButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Half a pixel inwards puts the one-pixel border on pixel centres and keeps it inside the
  // widget: a side of 40 is outlined from 0.5 to 39.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 12, 12);
  p.fillPath(path, _look.fill);
  p.setPen(QPen(_look.border, 1));
  p.drawPath(path);
  const double g = _glyphSize;
  // Centres the glyph: (40 - 18) / 2 = 11 at full size, (32 - 16) / 2 = 8 when compact.
  paintMaterialIcon(p, _look.glyph, QRectF((_side - g) / 2, (_side - g) / 2, g, g), _look.glyphColor);
}

InlineButton::Look pencilButtonLook(bool compact) {
  // The compact look shares its translucent fill and divider border with notesButtonLook, while
  // the full-size one is solid.
  if (compact)
    return {QStringLiteral("edit"), colors::withOpacity(colors::surface, 0.85), colors::divider, colors::text};
  return {QStringLiteral("edit"), colors::primary, QColor(0x1F, 0x73, 0x52), colors::onPrimary};
}

InlineButton::Look notesButtonLook(bool visible) {
  return {visible ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
          colors::withOpacity(colors::surface, 0.85), colors::divider, visible ? colors::accent : colors::text};
}

}  // namespace vp::annotation
