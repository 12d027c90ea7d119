#pragma once
// The Gaussian blur behind the dialog barrier's backdrop and the data placeholder's child.
#include <QPixmap>

namespace vp {

// `source` under a Gaussian blur of `sigma` (the source itself for sigma 0), same size.
QPixmap blurredPixmap(const QPixmap& source, double sigma);

}  // namespace vp
