/*
 * Loads one image by its storage path and draws the panel's state: a progress arc, an error with a
 * retry, or the picture. _loadUrl drops the old picture and asks the loader; its callback sets the
 * flags and repaints. In the inPanel look a child viewer then covers the box, while the tile look
 * paints the picture itself in paintEvent. The mouse handlers act on the error flag alone, so a
 * working panel lets clicks through to its parent.
 */
#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"

namespace vp {

MenteeScreenshotPanel::MenteeScreenshotPanel(state::ProviderContainer& container, std::string storagePath, Look look,
                                             QWidget* parent)
    : QWidget(parent), _container(container), _path(std::move(storagePath)), _look(look) {
  setObjectName(look == Look::tile ? QStringLiteral("menteeSetupImagePanel") : QStringLiteral("menteeEntryScreenshotPanel"));
  if (look == Look::tile) setFixedHeight(120);
  _loader = new MentorImageLoader(_container, this);
  _loadUrl();
}

void MenteeScreenshotPanel::setStoragePath(std::string storagePath) {
  if (storagePath == _path) return;
  _path = std::move(storagePath);
  // Cleared before loading, so a new path starts with the progress arc; a retry of the same path
  // leaves the error text up.
  _error = false;
  _message.clear();
  _loadUrl();
}

QString MenteeScreenshotPanel::errorText() const {
  if (!_error) return {};
  return _message.isEmpty() ? QStringLiteral("Image not available") : _message;
}

void MenteeScreenshotPanel::_loadUrl() {
  _loading = true;
  _image = {};
  _bytes.clear();
  // The viewer shows the old picture, so it goes at once; the pointer is reset because resizeEvent
  // tests it.
  delete _viewer;
  _viewer = nullptr;
  unsetCursor();
  // A retry keeps the error on view until its answer comes.
  const QSize bound = _look == Look::tile ? QSize(480, 360) : QSize();
  _loader->load(
      _path,
      [this](const MentorImage& result) {
        _loading = false;
        _error = !result.ok();
        _message = result.errorText();
        if (result.ok()) {
          _image = result.image;
          _bytes = result.bytes;
          if (_look == Look::inPanel) _showViewer();
        }
        setCursor(_error ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
      },
      bound);
  update();
}

void MenteeScreenshotPanel::_showViewer() {
  annotation::AnnotatableImageViewerInputs in;
  in.compact = true;
  in.annotationsVisible = true;
  in.itemId = _path;
  // The callback keeps its own implicitly shared copy of the bytes, so clearing _bytes later does
  // not affect the viewer.
  const QByteArray bytes = _bytes;
  in.loadImageBytes = annotation::makeImageBytesLoader(
      [bytes](annotation::ImageBytesDone done) { done(annotation::LoadedImageBytes{bytes, {}}); });
  _viewer = new annotation::AnnotatableImageViewer(_container, new annotation::ContainFitImage(_image), std::move(in), this);
  // One pixel is left free on each side so that the border drawn in paintEvent stays visible.
  _viewer->setGeometry(rect().adjusted(1, 1, -1, -1));
  _viewer->show();
}

void MenteeScreenshotPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_viewer) _viewer->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void MenteeScreenshotPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px border on pixel centres, which keeps it sharp.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(box, 8, 8);
  p.fillPath(clip, colors::surface);
  if (_look == Look::inPanel) {
    p.setPen(QPen(colors::divider, 1));
    p.drawPath(clip);
  }
  const QPointF c = box.center();
  // During a retry both flags are set, and the error drawing below wins.
  if (_loading && !_error) {
    const QRectF ring(c.x() - 10, c.y() - 10, 20, 20);
    p.setPen(QPen(colors::accent, 2.0, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree: the arc starts at 12 o'clock and runs 270
    // degrees clockwise to 9 o'clock.
    p.drawArc(ring, 90 * 16, -270 * 16);
    return;
  }
  if (_error) {
    const bool tile = _look == Look::tile;
    paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF(c.x() - 12, c.y() - (tile ? 34 : 40), 24, 24),
                      colors::secondaryText);
    p.setPen(colors::secondaryText);
    p.setFont(menteeTabFont(12));
    p.drawText(QRectF(box.left() + 6, c.y() - 8, box.width() - 12, 18), Qt::AlignCenter, errorText());
    p.setFont(menteeTabFont(10));
    p.drawText(QRectF(box.left() + 6, c.y() + 12, box.width() - 12, 14), Qt::AlignCenter, QStringLiteral("Tap to retry"));
    return;
  }
  if (_look == Look::tile && !_image.isNull()) {
    // Cropped to fill at full width, as a cover fit.
    p.setClipPath(clip);
    // For a 159 x 119 box, a 480 x 270 picture becomes about 212 x 119; centred, it loses some 26
    // px on each side to the clip.
    const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, _image);
  }
}

void MenteeScreenshotPanel::mousePressEvent(QMouseEvent* event) {
  // Only the error view takes clicks; otherwise the tile around it gets them.
  if (_error) event->accept();
  else event->ignore();
}

void MenteeScreenshotPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!_error) return event->ignore();
  // Releasing outside the panel cancels the retry.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _loadUrl();
  event->accept();
}

}  // namespace vp
