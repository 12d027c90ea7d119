#pragma once
// A modal dialog over a blurred snapshot of the window, inside the window's overlay.
#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include "presentation/utils/gaussian_blur.h"

namespace vp {

// Handed to the content builder; closes the dialog with an optional value.
using DialogClose = std::function<void(std::optional<QVariant>)>;

struct BlurredDialogOptions {
  bool applyBlur = true;
  QColor barrierColor = QColor(0, 0, 0, 60);
  bool barrierDismissible = true;
  // The content's top-left corner in the window's coordinates; none centres it. Placed
  // content is not moved back inside the window.
  std::optional<QPoint> position{};
  // The blur's sigma once the dialog has faded in.
  double blurSigma = 6;
};

// Builds the content with `builder` and shows it over a modal barrier, centred unless
// `options.position` places it. `onClosed`
// gets the value the dialog closed with, or none when the barrier dismissed it.
// Returns the barrier layer (deleted when the dialog closes).
QWidget* showBlurredDialog(QWidget* context, const std::function<QWidget*(const DialogClose&)>& builder,
                           std::function<void(std::optional<QVariant>)> onClosed,
                           const BlurredDialogOptions& options = {});

// The Gaussian sigma of the backdrop for an opening animation value.
double blurSigmaFor(double animationValue, double fullSigma = 6);

}  // namespace vp
