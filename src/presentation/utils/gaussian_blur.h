#pragma once
// The Gaussian blur behind the dialog barrier's backdrop and the data placeholder's child.
#include <QImage>
#include <QPixmap>

namespace vp {

// `source` under `gaussianBlurred` (the source itself for sigma 0), same size and ratio.
QPixmap blurredPixmap(const QPixmap& source, double sigma);

// `source` under a Gaussian blur of `sigma` logical pixels (scaled by the image's device
// pixel ratio), same size, ratio and premultiplied format. Edges repeat their outermost
// pixels. Three running box passes per direction, so the cost does not grow with sigma.
QImage gaussianBlurred(const QImage& source, double sigma);

}  // namespace vp
