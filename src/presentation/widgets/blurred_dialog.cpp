#include "presentation/widgets/blurred_dialog.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QHash>
#include <QPointer>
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
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

QImage takeSpare(QWidget* window, const QSize& size, qreal ratio);

// A picture of the window's size to render into: the last one's memory when it is free, as
// a fresh one of a full window costs its first writes to every page (more than the fill).
QImage emptyPicture(QWidget* window) {
  const qreal ratio = window->devicePixelRatioF();
  const QSize size = window->size() * ratio;
  QImage out = takeSpare(window, size, ratio);
  if (out.isNull()) {
    out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
  }
  out.fill(Qt::transparent);
  return out;
}

// The window as it looks under `layer`: its background and its children below the layer
// (earlier dialogs included), without snack bars.
QImage windowUnder(QWidget* window, const QWidget* layer) {
  QImage out = emptyPicture(window);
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

// The window as it looked before `layer` opened: all of it on screen but the layer and the
// layers opened after it, snack bars included (they are raised above the layers). Children
// are painted as the window paints them, over its background and without one of their own.
QImage windowWithout(QWidget* window, const OverlayLayer* layer) {
  QImage out = emptyPicture(window);
  window->render(&out, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  for (QObject* object : window->children()) {  // bottom to top
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child == layer || child->isWindow() || !child->isVisible()) continue;
    if (auto* later = qobject_cast<OverlayLayer*>(child); later && later->openingOrder() > layer->openingOrder()) continue;
    child->render(&out, child->pos(), QRegion(), QWidget::DrawChildren);
  }
  return out;
}

size_t pictureHash(const QImage& picture) {
  return qHashBits(picture.constBits(), static_cast<size_t>(picture.sizeInBytes()), 0);
}

// The window's last blurred backdrop, with what it was made from (the picture's size and a
// hash of its pixels): a dialog opened over the same, unchanged window (the next step of a
// wizard) takes it as it is. Dropped a while after the last dialog that used it closed.
class BackdropCache : public QObject {
 public:
  static BackdropCache* of(QWidget* window) {
    if (auto* found = window->findChild<BackdropCache*>(kName, Qt::FindDirectChildrenOnly)) return found;
    return new BackdropCache(window);
  }
  std::optional<QPixmap> find(const QImage& picture, size_t hash, double sigma) const {
    if (_blurred.isNull() || _size != picture.size() || _ratio != picture.devicePixelRatio() || _hash != hash ||
        _sigma != sigma)
      return std::nullopt;
    return _blurred;
  }
  // The key of what is kept, to be matched on a worker (the pixmap stays on this thread).
  struct Key {
    QSize size;
    qreal ratio = 1;
    size_t hash = 0;
    double sigma = 0;
    bool held = false;
    bool matches(const QImage& picture, size_t pictureHash, double pictureSigma) const {
      return held && size == picture.size() && ratio == picture.devicePixelRatio() && hash == pictureHash &&
             sigma == pictureSigma;
    }
  };
  Key key() const { return Key{_size, _ratio, _hash, _sigma, !_blurred.isNull()}; }
  void keep(const QImage& picture, size_t hash, double sigma, const QPixmap& blurred) {
    _size = picture.size();
    _ratio = picture.devicePixelRatio();
    _hash = hash;
    _sigma = sigma;
    _blurred = blurred;
  }
  // A picture done with, whose memory the next one may take.
  void giveBack(QImage picture) { _spare = std::move(picture); }
  QImage takeSpare(const QSize& size, qreal ratio) {
    QImage out;
    if (!_spare.isNull() && _spare.size() == size && _spare.devicePixelRatio() == ratio) std::swap(out, _spare);
    _spare = QImage();
    // Still shared (a blur under way): writing to it would copy it.
    return out.isDetached() ? out : QImage();
  }
  // A dialog using the cache opened or closed; the picture goes once none has been open
  // for a while.
  void opened() {
    ++_open;
    _forget.stop();
  }
  void closed() {
    if (--_open <= 0) _forget.start();
  }

 private:
  static constexpr const char* kName = "vpBlurredBackdropCache";
  explicit BackdropCache(QWidget* window) : QObject(window) {
    setObjectName(QLatin1String(kName));
    _forget.setSingleShot(true);
    _forget.setInterval(3000);
    connect(&_forget, &QTimer::timeout, this, [this] {
      _blurred = QPixmap();
      _spare = QImage();
    });
  }
  QSize _size;
  qreal _ratio = 1;
  size_t _hash = 0;
  double _sigma = 0;
  QPixmap _blurred;
  QImage _spare;
  int _open = 0;
  QTimer _forget;
};

QImage takeSpare(QWidget* window, const QSize& size, qreal ratio) {
  auto* cache = window->findChild<BackdropCache*>(QStringLiteral("vpBlurredBackdropCache"), Qt::FindDirectChildrenOnly);
  return cache ? cache->takeSpare(size, ratio) : QImage();
}

// The blurred backdrop of one dialog: taken from the cache when the window is as it was,
// else blurred on a worker and handed to the layer once done. A later request supersedes an
// earlier one still being blurred.
class BackdropMaker : public QObject {
 public:
  BackdropMaker(OverlayLayer* layer, QWidget* window, double sigma)
      : QObject(layer), _layer(layer), _cache(BackdropCache::of(window)), _sigma(sigma) {
    _cache->opened();
  }
  ~BackdropMaker() override {
    if (_cache) _cache->closed();
  }
  // `picture` becomes the backdrop at `opacity` (a function, as the fade moves on while the
  // blur is made).
  void request(QImage picture, std::function<double()> opacity) {
    const uint64_t generation = ++_generation;
    if (picture.isNull()) return;
    QPointer<BackdropMaker> self(this);
    const double sigma = _sigma;
    // The picture's hash, a read of all of it, is made on the worker too: it tells there
    // whether the kept backdrop is this picture's, which then is taken as it is.
    const BackdropCache::Key kept = _cache ? _cache->key() : BackdropCache::Key{};
    vp::workerPool().start([self, generation, picture = std::move(picture), sigma, opacity, kept]() mutable {
      const size_t hash = pictureHash(picture);
      const bool same = kept.matches(picture, hash, sigma);
      QImage blurred = same ? QImage() : gaussianBlurred(picture, sigma);
      // Back on the UI thread, where the maker is looked at (it may be gone by then).
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, generation, picture = std::move(picture), blurred = std::move(blurred), hash, sigma, opacity,
           same]() mutable {
            if (!self || generation != self->_generation) return;
            const QSizeF size = picture.deviceIndependentSize();
            if (same) {
              // Kept meanwhile by another dialog's blur, or dropped: looked up again.
              if (auto found = self->_cache ? self->_cache->find(picture, hash, sigma) : std::nullopt)
                return self->_done(*found, size, opacity(), std::move(picture));
              return self->request(std::move(picture), std::move(opacity));
            }
            const QPixmap made = QPixmap::fromImage(blurred);
            if (self->_cache) self->_cache->keep(picture, hash, sigma, made);
            self->_done(made, size, opacity(), std::move(picture));
          },
          Qt::QueuedConnection);
    });
  }

 private:
  void _done(const QPixmap& blurred, const QSizeF& size, double opacity, QImage picture) {
    _take(blurred, size, opacity);
    if (_cache) _cache->giveBack(std::move(picture));
  }
  void _take(const QPixmap& blurred, const QSizeF& size, double opacity) {
    if (!_layer) return;
    _layer->setProperty("vpBackdropSize", size.toSize());
    _layer->setBackdrop(blurred, opacity);
  }

  QPointer<OverlayLayer> _layer;
  QPointer<BackdropCache> _cache;
  double _sigma;
  uint64_t _generation = 0;
};

// Keeps a dialog where it belongs when the window changes size under it (maximised,
// restored, dragged): centred content is centred again and the blurred backdrop is taken
// anew once the size settles, so no stretched picture of the old window stays behind.
class DialogFollowsWindow : public QObject {
 public:
  DialogFollowsWindow(OverlayLayer* layer, std::function<void()> place, BackdropMaker* backdrop)
      : QObject(layer), _layer(layer), _place(std::move(place)), _backdrop(backdrop) {
    _settle.setSingleShot(true);
    _settle.setInterval(80);
    connect(&_settle, &QTimer::timeout, this, [this] { _reblur(); });
    layer->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      _place();
      if (_backdrop) _settle.start();
    }
    return false;
  }

 private:
  void _reblur() {
    QWidget* window = _layer->parentWidget();
    if (!window || !_backdrop) return;
    _backdrop->request(windowUnder(window, _layer), [] { return 1.0; });
  }

  OverlayLayer* _layer;
  std::function<void()> _place;
  QPointer<BackdropMaker> _backdrop;
  QTimer _settle;
};

}  // namespace

double blurSigmaFor(double animationValue, double fullSigma) { return fullSigma * std::clamp(animationValue, 0.0, 1.0); }

QWidget* showBlurredDialog(QWidget* context, const std::function<QWidget*(const DialogClose&)>& builder,
                           std::function<void(std::optional<QVariant>)> onClosed,
                           const BlurredDialogOptions& options) {
  QWidget* window = context->window();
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
  auto* backdrop = options.applyBlur && !window->size().isEmpty()
                       ? new BackdropMaker(layer, window, blurSigmaFor(1.0, options.blurSigma))
                       : nullptr;
  new DialogFollowsWindow(layer, place, backdrop);

  // The content fades in while the backdrop's blur grows with the same animation; a blur
  // that comes once the fade is over is in at once.
  auto* fade = new QGraphicsOpacityEffect(content);
  fade->setOpacity(0);
  content->setGraphicsEffect(fade);
  auto faded = std::make_shared<double>(0.0);
  auto* anim = new QVariantAnimation(layer);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setDuration(150);
  QObject::connect(anim, &QVariantAnimation::valueChanged, layer, [layer, fade, faded](const QVariant& v) {
    *faded = v.toDouble();
    fade->setOpacity(*faded);
    if (!layer->backdrop().isNull()) layer->setBackdropOpacity(*faded);
  });
  QObject::connect(anim, &QVariantAnimation::finished, content, [content, faded] {
    *faded = 1.0;
    content->setGraphicsEffect(nullptr);
  });
  if (backdrop) {
    // The window's picture costs about a frame to render (a full window of trades), so it is
    // not taken in the turn that opens the dialog, which already lays it out and paints it:
    // it comes in a turn of its own, of the window under the layer as it looked when the dialog
    // opened. Two hops, as what is posted while posted events are handled waits for the next
    // round, which the paint of the open may still be part of. Its blur, which costs several
    // times as much, is made on a worker and fades in as it comes, as before.
    QTimer::singleShot(0, backdrop, [backdrop, layer, window, faded] {
      QTimer::singleShot(0, backdrop, [backdrop, layer, window, faded] {
        backdrop->request(windowWithout(window, layer), [faded] { return *faded; });
      });
    });
  }
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return layer;
}

}  // namespace vp
