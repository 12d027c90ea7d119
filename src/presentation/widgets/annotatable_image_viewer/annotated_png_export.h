#pragma once
// The screenshot with its drawings burnt in, as PNG bytes at the screenshot's own pixel size.
// The picture grows only where drawings reach outside the screenshot, and never further than
// half the screenshot's size on each side. No widget or pixmap is used: it runs on a worker.
#include <QByteArray>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

// Left, top, right and bottom of what the drawings cover in image space, counting the points
// listed per kind (a boxed stroke by its placed points); non-finite coordinates count for
// nothing. The zero rectangle when nothing counts.
QRectF bboxOfDrawings(const DrawingList& drawings);

// The rectangle the exported picture covers for a screenshot of w x h pixels: the screenshot
// together with the drawings' box, clipped to half the screenshot's size around it.
QRectF exportRectFor(double w, double h, const DrawingList& drawings);

struct AnnotatedPng {
  QByteArray png;
  int width = 0;
  int height = 0;
  bool grown = false;  // the picture reaches beyond the screenshot
};

struct AnnotatedPngResult {
  std::optional<AnnotatedPng> image;
  QString error;  // set when `image` is none
};

// Decodes `bytes` (first frame), paints the drawings over it and encodes the PNG. Laser colour
// and width are the editor's current ones. Safe on any thread.
AnnotatedPngResult renderAnnotatedPng(const QByteArray& bytes, const DrawingList& drawings, Argb laserColor,
                                      int64_t laserWidth);

// "notes-<epoch ms>.png", or "-full.png" for a grown picture.
QString annotatedPngFileName(int64_t epochMs, bool grown);

}  // namespace vp::annotation
