#pragma once
#include <QWidget>

namespace vp {

// The action row at the foot of a dialog: children right-aligned with 8 px between them.
class DialogActionsRow : public QWidget {
  Q_OBJECT
 public:
  explicit DialogActionsRow(const QList<QWidget*>& children, QWidget* parent = nullptr);
};

}  // namespace vp
