#include "presentation/widgets/dialog_actions_row.h"

#include <QHBoxLayout>

namespace vp {

DialogActionsRow::DialogActionsRow(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  for (QWidget* child : children) row->addWidget(child);
}

}  // namespace vp
