#pragma once
// A screenshot scaled to fit whole inside its box and centred: the placement the notes
// overlay, the canvas and the painter give image space, so drawings stay on their pixels.
// Under a view transform (the drawing mode's pan and zoom) it is drawn as the canvas maps
// drawing space, from a pixmap made once from the image.
#include <QImage>
#include <QMarginsF>
#include <QPixmap>
#include <QWidget>

#include <optional>

#include "domain/annotation/view_transform.h"

namespace vp::annotation {

class ContainFitImage : public QWidget {
  Q_OBJECT
 public:
  // A null image draws the broken-image glyph in its place.
  explicit ContainFitImage(const QImage& image, QWidget* parent = nullptr);
  // Decodes `bytes`; undecodable bytes give the broken-image glyph.
  static ContainFitImage* fromBytes(const QByteArray& bytes, QWidget* parent = nullptr);

  // In drawing mode: the image fits the box less `insets` and is drawn under `view` from the
  // inset corner, as the canvas maps drawing space. None: plain contain fit in the whole box.
  void setView(std::optional<ViewTransform> view, QMarginsF insets = {});
  const std::optional<ViewTransform>& view() const { return _view; }
  // The image's own pixel size; empty for a broken image.
  QSize imageSize() const { return _pixmap.size(); }
  bool broken() const { return _pixmap.isNull(); }
  // Where the image lies in the box (less the insets, from their corner), before the view.
  QRectF fittedRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap _pixmap;
  std::optional<ViewTransform> _view;
  QMarginsF _insets;
};

}  // namespace vp::annotation
