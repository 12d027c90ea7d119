#include "presentation/screens/setups/widgets/setup_full_image_viewer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/gaussian_blur.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "presentation/widgets/blurred_dialog.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/trade_images_provider.h"

namespace vp::setups {

namespace {

const QSize kSetupViewerFallbackBound(2560, 1600);

// The picture's place while it decodes: nothing drawn.
class SetupViewerPending : public annotation::ContainFitImage {
 public:
  SetupViewerPending() : ContainFitImage(QImage()) {}

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// A missing or undecodable file: the 48 px broken-image icon, centred.
class SetupViewerBroken : public annotation::ContainFitImage {
 public:
  SetupViewerBroken() : ContainFitImage(QImage()) { setObjectName(QStringLiteral("vpSetupViewerBroken")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF(width() / 2.0 - 24, height() / 2.0 - 24, 48, 48),
                      colors::secondaryText);
  }
};

// The page behind, blurred, under a black layer at 25 %; the viewer sits on top of it.
class SetupViewerBackdrop : public QWidget {
 public:
  SetupViewerBackdrop(QPixmap blurred, QWidget* parent) : QWidget(parent), _blurred(std::move(blurred)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!_blurred.isNull()) p.drawPixmap(rect(), _blurred);
    p.fillRect(rect(), QColor(0, 0, 0, 64));
  }

 private:
  QPixmap _blurred;
};

bool setupViewerHasNotes(const db::SetupImage& row) {
  return row.annotationsJson && !row.annotationsJson->empty() && *row.annotationsJson != "[]";
}

std::string setupViewerErrorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error";
}

}  // namespace

_FullImageViewer::_FullImageViewer(state::ProviderContainer& container, std::vector<db::SetupImage> images,
                                   int initialIndex, SetupImagesActions actions, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent),
      _container(container),
      _images(std::move(images)),
      _actions(std::move(actions)),
      _closeFn(std::move(close)),
      _currentIndex(initialIndex) {
  setObjectName(QStringLiteral("vpSetupFullImageViewer"));
  setFocusPolicy(Qt::StrongFocus);
  if (_images.empty()) _currentIndex = 0;
  else _currentIndex = std::clamp(_currentIndex, 0, int(_images.size()) - 1);
  _toolbar = new annotation::AnnotationSideToolbar({}, this);
  _caption = setupLabel(QString(), 13, colors::white, this);
  _caption->setObjectName(QStringLiteral("vpSetupViewerCaption"));
  _caption->setAlignment(Qt::AlignCenter);
  _caption->setContentsMargins(12, 6, 12, 6);
  _caption->setStyleSheet(QStringLiteral("#vpSetupViewerCaption { background: rgba(0, 0, 0, 153); border-radius: 6px; }"));
  _caption->hide();
  _rebuild();
  auto follow = [this](const auto&) {
    if (_closed || !_viewer || _images.empty()) return;
    const db::SetupImage row = shownRow();
    const bool fetching = setupPictureFetching(_container, row);
    if (fetching == _fetching && !(_broken && !setupImageFile(row.localPath).isEmpty())) return;
    _loadPicture();
  };
  _fetchSubs.push_back(_container.listen(state::tradeImageFetchesProvider, follow));
  _fetchSubs.push_back(_container.listen(state::cloudStorageProvider, follow));
  QPointer<_FullImageViewer> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && !self->_closed) self->setFocus(Qt::OtherFocusReason);
  });
}

_FullImageViewer::~_FullImageViewer() = default;

void _FullImageViewer::setLiveImages(const std::vector<db::SetupImage>& live) {
  _live = live;
  if (!_closed) _rebuild();
}

db::SetupImage _FullImageViewer::shownRow() const {
  if (_images.empty()) return {};
  const db::SetupImage& current = _images[_currentIndex];
  for (const auto& r : _live)
    if (r.id == current.id) return r;
  return current;
}

void _FullImageViewer::_fail(const QString& message) { showSnackBar(this, QStringLiteral("Error: ") + message, SnackKind::failure); }

void _FullImageViewer::_rebuild() {
  if (_images.empty()) return;
  const db::SetupImage row = shownRow();
  const std::string pictureKey = row.id + "|" + row.localPath.value_or("");
  const bool newPicture = _pictureFor != pictureKey;

  annotation::AnnotatableImageViewerInputs in;
  in.compact = false;
  in.annotationsJson = row.annotationsJson;
  in.annotationsVisible = row.annotationsVisible;
  in.hideInlineControls = true;
  in.itemId = row.id;
  const SetupImagesActions actions = _actions;
  const std::string id = row.id;
  const bool visible = row.annotationsVisible;
  const std::optional<std::string> json = row.annotationsJson;
  in.onAnnotationsSaved = [actions, id, visible](std::optional<std::string> text, annotation::SaveDone done) {
    try {
      if (!actions.updateAnnotations) throw std::runtime_error("Saving notes is not available");
      actions.updateAnnotations(id, text, visible);
    } catch (...) {
      // The annotation viewer says what failed and keeps the drawings.
      done({false, QString::fromStdString(setupViewerErrorText(std::current_exception()))});
      return;
    }
    done({true, {}});
  };
  QPointer<_FullImageViewer> self(this);
  in.onVisibilityChanged = [self, actions, id, json](bool shown) {
    try {
      if (actions.updateAnnotations) actions.updateAnnotations(id, json, shown);
    } catch (...) {
      if (self) self->_fail(QString::fromStdString(setupViewerErrorText(std::current_exception())));
    }
  };
  if (row.localPath) {
    if (!newPicture && _viewer && _viewer->inputs().loadImageBytes) {
      in.loadImageBytes = _viewer->inputs().loadImageBytes;
    } else {
      const std::optional<std::string> path = row.localPath;
      in.loadImageBytes = annotation::makeImageBytesLoader([path](annotation::ImageBytesDone done) {
        auto bytes = readSetupImageBytes(path);
        if (!bytes) {
          done({std::nullopt, QStringLiteral("Image not available")});
          return;
        }
        done({std::move(*bytes), {}});
      });
    }
  }
  in.onDrawingModeChanged = [self] {
    if (self && self->_viewer && self->_viewer->isDrawing() != self->_drawing) {
      self->_drawing = self->_viewer->isDrawing();
      self->_rebuild();
    }
  };
  if (!_viewer) {
    _viewer = new annotation::AnnotatableImageViewer(_container, new SetupViewerPending, std::move(in), this);
    _viewer->show();
  } else {
    _viewer->setInputs(std::move(in));
  }
  if (newPicture) {
    _pictureFor = pictureKey;
    _loadPicture();
  }

  annotation::AnnotationSideToolbarInputs t;
  t.onClose = [self] {
    if (self) self->_close();
  };
  if (!_drawing) {
    t.onEnterDrawing = [self] {
      if (self && self->_viewer) self->_viewer->enterDrawing();
    };
    t.onToggleNotes = [self] {
      if (self && self->_viewer) self->_viewer->toggleVisibility();
    };
  }
  t.notesVisible = row.annotationsVisible;
  t.hasNotes = setupViewerHasNotes(row);
  const int count = int(_images.size());
  if (count >= 2) {
    t.onPrev = [self] {
      if (self) self->_goTo(self->_currentIndex - 1);
    };
    t.onNext = [self] {
      if (self) self->_goTo(self->_currentIndex + 1);
    };
    t.currentNumber = _currentIndex + 1;
  }
  t.canPrev = _currentIndex > 0;
  t.canNext = _currentIndex < count - 1;
  _toolbar->setInputs(std::move(t));

  const QString caption = row.caption ? QString::fromStdString(*row.caption) : QString();
  _caption->setText(caption);
  _caption->setVisible(!caption.isEmpty());
  _layout();
}

void _FullImageViewer::_loadPicture() {
  const int request = ++_pictureRequest;
  _ready = false;
  _broken = false;
  _fetching = false;
  const db::SetupImage row = shownRow();
  if (setupImageFile(row.localPath).isEmpty()) {
    if (setupPictureFetching(_container, row)) {
      _fetching = true;
      _viewer->setChild(fetchingPicture());
      return;
    }
    _ready = true;
    _broken = true;
    _viewer->setChild(new SetupViewerBroken);
    return;
  }
  _viewer->setChild(new SetupViewerPending);
  QSize bound = _viewer->size();
  if (bound.width() < 64 || bound.height() < 64) bound = kSetupViewerFallbackBound;
  const qreal dpr = devicePixelRatioF();
  bound = QSize(qRound(bound.width() * dpr), qRound(bound.height() * dpr));
  QPointer<_FullImageViewer> self(this);
  requestSetupPicture(row.localPath, bound, SetupPictureFit::contain, this, [self, request](const QImage& img) {
    if (!self || self->_closed || self->_pictureRequest != request || !self->_viewer) return;
    self->_ready = true;
    self->_broken = img.isNull();
    if (img.isNull())
      self->_viewer->setChild(new SetupViewerBroken);
    else
      self->_viewer->setChild(new annotation::ContainFitImage(img));
  });
}

void _FullImageViewer::_layout() {
  const QRect inner = rect().marginsRemoved(QMargins(24, 24, 24, 24));
  const QRect area(inner.left(), inner.top() + 16, std::max(0, inner.width() - 52), std::max(0, inner.height() - 32));
  if (_viewer) _viewer->setGeometry(area);
  const QSize bar = _toolbar->sizeHint().expandedTo(QSize(40, 0));
  _toolbar->setGeometry(QRect(QPoint(inner.right() + 1 - 4 - bar.width(), inner.top() + 16), bar));
  _toolbar->raise();
  if (_caption->isVisible()) {
    _caption->setMaximumWidth(std::max(100, area.width() - 48));
    _caption->setWordWrap(false);
    const QSize s = _caption->sizeHint().boundedTo(QSize(_caption->maximumWidth(), 200));
    _caption->setGeometry(area.left() + (area.width() - s.width()) / 2, inner.bottom() + 1 - 24 - s.height(),
                          s.width(), s.height());
    _caption->raise();
  }
}

void _FullImageViewer::resizeEvent(QResizeEvent*) { _layout(); }

void _FullImageViewer::keyPressEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return QWidget::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      _goTo(_currentIndex - 1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      _goTo(_currentIndex + 1);
      return;
    case Qt::Key_Escape:
      _close();
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

void _FullImageViewer::_goTo(int index) {
  if (index < 0 || index >= int(_images.size())) return;  // no wrap-around
  QPointer<_FullImageViewer> self(this);
  _guardedNavigate([self, index] {
    if (!self) return;
    self->_currentIndex = index;
    self->_rebuild();
  });
}

void _FullImageViewer::_guardedNavigate(std::function<void()> step) {
  if (!_viewer) {
    step();
    return;
  }
  QPointer<_FullImageViewer> self(this);
  _viewer->requestNavigationGuard([self, step](bool allowed) {
    if (!allowed || !self || self->_closed) return;
    step();
  });
}

void _FullImageViewer::_close() {
  if (_closed) return;
  _closed = true;
  if (_closeFn) _closeFn();
}

_FullImageViewer* showSetupFullImage(QWidget* context, state::ProviderContainer& container,
                                     const std::vector<db::SetupImage>& images, int index,
                                     const SetupImagesActions& actions, std::function<void()> onClosed) {
  if (!context || index < 0 || index >= int(images.size())) return nullptr;
  if (setupImageFile(images[index].localPath).isEmpty() && !setupPictureFetching(container, images[index]))
    return nullptr;
  QWidget* window = context->window();
  const QPixmap blurred = window ? blurredPixmap(window->grab(), 12) : QPixmap();
  BlurredDialogOptions options;
  options.applyBlur = false;
  options.barrierColor = Qt::transparent;
  options.barrierDismissible = false;
  _FullImageViewer* made = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) -> QWidget* {
        const QSize size = window ? window->size() : QSize(1280, 800);
        auto* host = new QWidget;
        host->setFixedSize(size);
        auto* backdrop = new SetupViewerBackdrop(blurred, host);
        backdrop->setGeometry(QRect(QPoint(0, 0), size));
        made = new _FullImageViewer(container, images, index, actions, [close] { close(std::nullopt); }, host);
        made->setGeometry(QRect(QPoint(0, 0), size));
        return host;
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
  return made;
}

}  // namespace vp::setups
