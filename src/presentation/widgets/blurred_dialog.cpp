#include "presentation/widgets/blurred_dialog.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

#include "presentation/utils/app_overlay.h"
#include "presentation/utils/gaussian_blur.h"
#include "presentation/widgets/dialog_keyboard.h"

namespace vp {

namespace {

// The window as it looks under `layer`: its background and its children below the layer
// (earlier dialogs included), without snack bars.
QPixmap windowUnder(QWidget* window, const QWidget* layer) {
  QPixmap out(window->size() * window->devicePixelRatioF());
  out.setDevicePixelRatio(window->devicePixelRatioF());
  out.fill(Qt::transparent);
  window->render(&out, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  for (QObject* object : window->children()) {  // bottom to top
    if (object == layer) break;
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow() || !child->isVisible() || child->objectName() == QLatin1String("vpSnackBar"))
      continue;
    child->render(&out, child->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  return out;
}

// Keeps a dialog where it belongs when the window changes size under it (maximised,
// restored, dragged): centred content is centred again and the blurred backdrop is taken
// anew once the size settles, so no stretched picture of the old window stays behind.
class DialogFollowsWindow : public QObject {
 public:
  DialogFollowsWindow(OverlayLayer* layer, std::function<void()> place, bool blur, double sigma)
      : QObject(layer), _layer(layer), _place(std::move(place)), _blur(blur), _sigma(sigma) {
    _settle.setSingleShot(true);
    _settle.setInterval(80);
    connect(&_settle, &QTimer::timeout, this, [this] { _reblur(); });
    layer->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      _place();
      if (_blur) _settle.start();
    }
    return false;
  }

 private:
  void _reblur() {
    QWidget* window = _layer->parentWidget();
    if (!window) return;
    const QPixmap full = blurredPixmap(windowUnder(window, _layer), blurSigmaFor(1.0, _sigma));
    if (full.isNull()) return;
    _layer->setProperty("vpBackdropSize", full.deviceIndependentSize().toSize());
    _layer->setBackdrop(full, 1.0);
  }

  OverlayLayer* _layer;
  std::function<void()> _place;
  bool _blur;
  double _sigma;
  QTimer _settle;
};

}  // namespace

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
  // Focus goes back where it was, as a window hands it back when its own dialog closes;
  // otherwise hiding the layer would pass it on as a Tab does, to the window's first
  // focusable widget, which then draws a keyboard ring nobody asked for.
  QPointer<QWidget> before = QApplication::focusWidget();
  if (before && before->window() != window) before = nullptr;
  QPointer<QWidget> weakWindow(window);
  DialogClose close = [state, weakLayer, before, weakWindow](std::optional<QVariant> value) {
    if (state->done) return;
    state->done = true;
    if (weakLayer) {
      if (QWidget* focused = QApplication::focusWidget(); focused && weakLayer->isAncestorOf(focused)) {
        if (before && before->isVisible() && !weakLayer->isAncestorOf(before))
          before->setFocus(Qt::ActiveWindowFocusReason);
        else if (weakWindow)
          weakWindow->setFocus(Qt::ActiveWindowFocusReason);
      }
      weakLayer->hide();
      weakLayer->deleteLater();
    }
    if (state->onClosed) state->onClosed(std::move(value));
  };
  if (options.barrierDismissible) layer->setOutsideClickHandler([close] { close(std::nullopt); });

  QWidget* content = builder(close);
  // The field the content focused while it was built; moving it into the layer drops that.
  QPointer<QWidget> wanted = content->focusWidget();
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
  keepKeyboardInDialog(layer, content, options.barrierDismissible ? std::function<void()>([close] { close(std::nullopt); })
                                                                  : std::function<void()>());
  // A field the dialog asked for goes before the first one found.
  if (wanted && wanted != content && content->isAncestorOf(wanted) && wanted->isVisibleTo(content))
    wanted->setFocus(Qt::OtherFocusReason);
  new DialogFollowsWindow(layer, place, options.applyBlur, options.blurSigma);

  // The content fades in while the backdrop's blur grows with the same animation.
  auto* fade = new QGraphicsOpacityEffect(content);
  fade->setOpacity(0);
  content->setGraphicsEffect(fade);
  const QPixmap full = options.applyBlur ? blurredPixmap(snapshot, blurSigmaFor(1.0, options.blurSigma)) : QPixmap();
  if (!full.isNull()) {
    layer->setBackdrop(full, 0);
    layer->setProperty("vpBackdropSize", full.deviceIndependentSize().toSize());
  }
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
