/*
 * Builds two bare pages, each with a single item between two equal stretches, so it stays in the
 * vertical middle as the page grows.
 */
#include "presentation/widgets/state_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/progress_spinner.h"

namespace vp {

QWidget* centredSpinnerPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  layout->addWidget(new ProgressSpinner(page), 0, Qt::AlignCenter);
  layout->addStretch(1);
  return page;
}

QWidget* centredErrorPage(const QString& objectName, QLabel*& label, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  // The label starts empty and belongs to the page, so the pointer handed back through `label` is
  // good only while the page lives.
  label = dialog_parts::textLabel(QString(), 13, colors::error, page);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  layout->addStretch(1);
  layout->addWidget(label);
  layout->addStretch(1);
  return page;
}

}  // namespace vp
