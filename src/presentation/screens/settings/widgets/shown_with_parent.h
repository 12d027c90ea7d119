#pragma once

#include <QWidget>

namespace vp {

// setVisible(true) styles a widget's whole tree at once, even while its parent is hidden;
// a part still being made and not yet in its place would then be styled twice (again when
// it is put in). A part never hidden shows with its parent anyway, so it is left alone.
inline void setShownWithParent(QWidget* w, bool shown) {
  if (shown && !w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->parentWidget() &&
      !w->parentWidget()->isVisible())
    return;
  w->setVisible(shown);
}

}  // namespace vp
