#include "presentation/widgets/blurred_dialog.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

#include "presentation/utils/app_overlay.h"
#include "presentation/utils/gaussian_blur.h"

namespace vp {

double blurSigmaFor(double animationValue, double fullSigma) { return fullSigma * std::clamp(animationValue, 0.0, 1.0); }

QWidget* showBlurredDialog(QWidget* context, const std::function<QWidget*(const DialogClose&)>& builder,
                           std::function<void(std::optional<QVariant>)> onClosed,
                           const BlurredDialogOptions& options) {
  QWidget* window = context->window();
  const QPixmap snapshot = options.applyBlur ? window->grab() : QPixmap();
  auto* layer = new OverlayLayer(window);
  layer->setObjectName(QStringLiteral("vpBlurredDialogLayer"));
  layer->setBarrierColor(options.barrierColor);
  if (options.barrierDismissible) layer->setAccessibleName(QStringLiteral("Dismiss"));

  struct State {
    bool done = false;
    std::function<void(std::optional<QVariant>)> onClosed;
  };
  auto state = std::make_shared<State>();
  state->onClosed = std::move(onClosed);
  QPointer<OverlayLayer> weakLayer(layer);
  DialogClose close = [state, weakLayer](std::optional<QVariant> value) {
    if (state->done) return;
    state->done = true;
    if (weakLayer) {
      weakLayer->hide();
      weakLayer->deleteLater();
    }
    if (state->onClosed) state->onClosed(std::move(value));
  };
  if (options.barrierDismissible) layer->setOutsideClickHandler([close] { close(std::nullopt); });

  QWidget* content = builder(close);
  content->setParent(layer);
  content->adjustSize();
  auto place = [layer, content, position = options.position] {
    if (position)
      content->move(*position);
    else
      content->move((layer->width() - content->width()) / 2, (layer->height() - content->height()) / 2);
  };
  place();
  content->show();
  content->setFocus();

  // The content fades in while the backdrop's blur grows with the same animation.
  auto* fade = new QGraphicsOpacityEffect(content);
  fade->setOpacity(0);
  content->setGraphicsEffect(fade);
  const QPixmap full = options.applyBlur ? blurredPixmap(snapshot, blurSigmaFor(1.0, options.blurSigma)) : QPixmap();
  if (!full.isNull()) layer->setBackdrop(full, 0);
  auto* anim = new QVariantAnimation(layer);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(150);
  QObject::connect(anim, &QVariantAnimation::valueChanged, layer, [layer, fade, hasBlur = !full.isNull()](const QVariant& v) {
    fade->setOpacity(v.toDouble());
    if (hasBlur) layer->setBackdropOpacity(v.toDouble());
  });
  QObject::connect(anim, &QVariantAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return layer;
}

}  // namespace vp
