#include "presentation/widgets/stream_faces.h"

#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/progress_spinner.h"

namespace vp {

QLabel* addStreamWaitFaces(QStackedLayout* stack, const QFont& errorFont) {
  auto* loading = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loading);
  loadingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
  stack->addWidget(loading);
  QLabel* error = textLabel({}, errorFont, colors::error);
  error->setAlignment(Qt::AlignCenter);
  error->setWordWrap(true);
  stack->addWidget(error);
  return error;
}

void showStreamError(QStackedLayout* stack, QLabel* errorLabel, const std::string& error) {
  errorLabel->setText(QStringLiteral("Error: ") + QString::fromStdString(error));
  stack->setCurrentIndex(kStreamErrorFace);
}

}  // namespace vp
