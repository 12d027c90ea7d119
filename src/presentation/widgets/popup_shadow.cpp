#include "presentation/widgets/popup_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace vp {

void applyPopupShadow(QWidget* panel) {
  auto* shadow = new QGraphicsDropShadowEffect(panel);
  // Strong enough to lift a #1A1D22 panel off a #131519 card.
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 150));
  panel->setGraphicsEffect(shadow);
}

}  // namespace vp
