#pragma once
// The settings page's text: the app family at a pixel size and weight.
#include <QFont>

namespace vp {

inline QFont settingsFont(QFont base, int pixelSize, QFont::Weight weight = QFont::Normal) {
  base.setPixelSize(pixelSize);
  base.setWeight(weight);
  return base;
}

}  // namespace vp
