/*
 * Shows a mentee's setup images one at a time, full screen, from per-index maps of what the loads
 * answered. A change of the index, of the current image's load or of the drawing mode ends in
 * _show, which reads those maps and brings the image viewer, toolbar and caption in line with
 * them. goTo and retryUrl first go through _loadUrl, which asks only when no answer is kept, and
 * the answer calls _show again if its index is still current. With no image viewer up, the widget
 * itself paints the loading arc or the error, and a click on the error retries.
 */
#include "presentation/screens/mentoring/tabs/setup_fullscreen_viewer.h"

#include <QEvent>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "presentation/widgets/blurred_dialog.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

// The viewer's own text for what a load answered. A failed URL request reads "Failed to
// load" and a failed download "Failed to load image"; the rest as every mentor view says it.
QString setupViewerErrorText(MentorImageError error) {
  switch (error) {
    case MentorImageError::storageService:
      return QStringLiteral("Failed to load");
    case MentorImageError::connection:
    case MentorImageError::undecodable:
      return QStringLiteral("Failed to load image");
    default:
      return mentorImageErrorText(error);
  }
}

// Kept for as long as the viewer is open: a picture, or a URL request that answered none.
bool setupViewerKeeps(MentorImageError error) {
  // Other errors are not kept, so stepping away and back asks again, while a kept notAvailable is
  // asked again only through retryUrl.
  return error == MentorImageError::none || error == MentorImageError::notAvailable;
}

}  // namespace

// The index must lie inside the images, since _loadUrl reads the list without a check;
// showMenteeSetupFullscreenViewer tests it first. The toolbar and caption have to exist before the
// load starts, because an answer may call _show, which uses both.
MenteeSetupFullscreenViewer::MenteeSetupFullscreenViewer(state::ProviderContainer& container, std::vector<Json> images,
                                                         int index, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _container(container), _images(std::move(images)), _onClose(std::move(onClose)),
      _currentIndex(index) {
  setObjectName(QStringLiteral("menteeSetupFullscreenViewer"));
  setFocusPolicy(Qt::StrongFocus);
  _toolbar = new annotation::AnnotationSideToolbar({}, this);
  // Its buttons are made while it is on screen and counted only once shown: place it again
  // whenever its size hint changes.
  _toolbar->installEventFilter(this);
  _caption = new QLabel(this);
  _caption->setObjectName(QStringLiteral("viewerCaption"));
  _caption->setAlignment(Qt::AlignCenter);
  _caption->setWordWrap(true);
  _caption->setFont(menteeTabFont(13));
  _caption->setStyleSheet(
      QStringLiteral("color: white; background: rgba(0,0,0,150); border-radius: 6px; padding: 6px 10px;"));
  _loadUrl(_currentIndex);
  _show();
}

MenteeSetupFullscreenViewer::~MenteeSetupFullscreenViewer() = default;

// An index that was never loaded has no entry and counts as not loading.
bool MenteeSetupFullscreenViewer::isLoading(int index) const {
  const auto it = _loading.find(index);
  return it != _loading.end() && it->second;
}

// The cases are tried in order: a running load gives an empty text, then a stored error text wins,
// and an index with neither an error text nor a picture reads as not available.
QString MenteeSetupFullscreenViewer::shownError() const {
  if (isLoading(_currentIndex)) return {};
  const auto error = _errors.find(_currentIndex);
  if (error != _errors.end() && !error->second.isEmpty()) return error->second;
  const auto result = _results.find(_currentIndex);
  if (result == _results.end() || !result->second || !result->second->ok()) return QStringLiteral("Image not available");
  return {};
}

void MenteeSetupFullscreenViewer::_loadUrl(int index) {
  // A kept answer ends the call here, so a load starts only for an index without one, for example
  // after a connection failure.
  if (_results.count(index)) return;
  // Set before load is called, so that an answer arriving within that call still leaves the flag
  // false.
  _loading[index] = true;
  _errors.erase(index);
  // The reference points into the map, where a new index starts as null, so the loader made below
  // is stored under its index and used again on a retry. With one loader per index, the load of an
  // image already left stays apart from the current one's. The viewer is their Qt parent and
  // deletes them.
  auto*& loader = _loaders[index];
  if (!loader) loader = new MentorImageLoader(_container, this);
  ++_loadsStarted;
  loader->load(mentoring::rowText(_images[size_t(index)], "storage_path"), [this, index](const MentorImage& result) {
    _loading[index] = false;
    if (!result.ok()) _errors[index] = setupViewerErrorText(result.error);
    // An empty optional marks notAvailable: _loadUrl finds the index answered, while _show finds
    // no picture.
    if (setupViewerKeeps(result.error)) {
      if (result.ok()) _results[index] = result;
      else _results[index] = std::nullopt;
    }
    // An answer for an image the user has left is stored but changes nothing on screen.
    if (index == _currentIndex) _show();
  });
}

void MenteeSetupFullscreenViewer::goTo(int index) {
  if (index < 0 || index >= static_cast<int>(_images.size())) return;
  _currentIndex = index;
  // Loading comes first so that _show already sees the loading flag of the new index.
  _loadUrl(index);
  _show();
}

void MenteeSetupFullscreenViewer::retryUrl(int index) {
  // Without this, _loadUrl would return at once on a kept notAvailable.
  _results.erase(index);
  _loadUrl(index);
  _show();
}

// Can be called repeatedly: it drops an image viewer that no longer fits, makes one if a picture
// is ready, and sets the rest from the current state.
void MenteeSetupFullscreenViewer::_show() {
  const auto result = _results.find(_currentIndex);
  const bool picture = !isLoading(_currentIndex) && result != _results.end() && result->second && result->second->ok();
  // Stepping from a shown image 0 to a loaded image 1 makes the two indexes differ, so the image
  // viewer is replaced. A call after a change of drawing mode finds them equal and keeps it, and
  // the drawing with it.
  if (!picture || _viewerIndex != _currentIndex) {
    delete _viewer;
    _viewer = nullptr;
    _viewerIndex = -1;
    _drawing = false;
  }
  if (picture && !_viewer) {
    annotation::AnnotatableImageViewerInputs in;
    in.compact = false;
    in.annotationsVisible = true;
    in.hideInlineControls = true;
    in.itemId = std::to_string(_currentIndex);
    // The loader's lambda holds its own QByteArray, so the bytes outlast the entry in _results,
    // which a retry erases.
    const QByteArray bytes = result->second->bytes;
    in.loadImageBytes = annotation::makeImageBytesLoader(
        [bytes](annotation::ImageBytesDone done) { done(annotation::LoadedImageBytes{bytes, {}}); });
    in.onDrawingModeChanged = [this] {
      const bool now = _viewer && _viewer->isDrawing();
      if (now == _drawing) return;
      _drawing = now;
      _show();
    };
    _viewer = new annotation::AnnotatableImageViewer(
        _container, new annotation::ContainFitImage(result->second->image), std::move(in), this);
    _viewerIndex = _currentIndex;
    _viewer->show();
  }
  // The toolbar is rebuilt by what its buttons do, so they act on the next turn.
  auto later = [this](std::function<void()> action) {
    // With the viewer as the timer's context, a waiting action is dropped if the viewer is
    // destroyed first.
    return [this, action = std::move(action)] { QTimer::singleShot(0, this, action); };
  };
  annotation::AnnotationSideToolbarInputs bar;
  bar.onClose = later([this] {
    if (_onClose) _onClose();
  });
  if (!_drawing)
    bar.onEnterDrawing = later([this] {
      if (_viewer) _viewer->enterDrawing();
    });
  const int count = static_cast<int>(_images.size());
  // A single image gets no stepping actions or number. With three images, index 0 gives canPrev
  // false, canNext true and number 1; index 2 gives canPrev true, canNext false and number 3.
  if (count >= 2) {
    bar.onPrev = later([this] { goTo(_currentIndex - 1); });
    bar.onNext = later([this] { goTo(_currentIndex + 1); });
    bar.canPrev = _currentIndex > 0;
    bar.canNext = _currentIndex < count - 1;
    bar.currentNumber = _currentIndex + 1;
  }
  _toolbar->setInputs(std::move(bar));
  const QString caption = qs(mentoring::rowText(_images[size_t(_currentIndex)], "caption"));
  _caption->setText(caption);
  _caption->setVisible(!caption.isEmpty());
  // The hand shows only in the state where a click retries: no picture and no load running.
  setCursor(!picture && !isLoading(_currentIndex) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  _layoutParts();
  update();
}

// Leaves 52 px on the right for the toolbar and 16 px above and below: a 1000 x 800 viewer gives a
// 948 x 768 area at (0, 16).
QRect MenteeSetupFullscreenViewer::_imageArea() const { return rect().adjusted(0, 16, -52, -16); }

void MenteeSetupFullscreenViewer::_layoutParts() {
  const QRect area = _imageArea();
  if (_viewer) _viewer->setGeometry(area);
  const QSize bar = _toolbar->sizeHint().expandedTo(_toolbar->minimumSizeHint());
  _toolbar->setGeometry(width() - 4 - bar.width(), 16, bar.width(), bar.height());
  _toolbar->raise();
  if (_caption->isVisible()) {
    // The caption starts 16 px from the left and stops 60 px short of the right edge, clear of the
    // toolbar's side. In a 1000 x 800 viewer it is 924 px wide, and a height of 30 puts it at y
    // 746, its bottom 24 px above the edge.
    const int w = std::max(0, width() - 16 - 60);
    const int h = _caption->heightForWidth(w) > 0 ? _caption->heightForWidth(w) : _caption->sizeHint().height();
    _caption->setGeometry(16, height() - 24 - h, w, h);
    _caption->raise();
  }
}

void MenteeSetupFullscreenViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutParts();
}

bool MenteeSetupFullscreenViewer::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on below, so the toolbar still handles it itself.
  if (watched == _toolbar && event->type() == QEvent::LayoutRequest) _layoutParts();
  return QWidget::eventFilter(watched, event);
}

void MenteeSetupFullscreenViewer::paintEvent(QPaintEvent*) {
  if (_viewer) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = _imageArea();
  const QPointF c = area.center();
  if (isLoading(_currentIndex)) {
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, with negative spans running clockwise: this
    // draws three quarters of a circle from 12 o'clock round to 9 o'clock.
    p.drawArc(QRectF(c.x() - 18, c.y() - 18, 36, 36), 90 * 16, -270 * 16);
    return;
  }
  paintMaterialIcon(p, QStringLiteral("broken_image"), QRectF(c.x() - 24, c.y() - 60, 48, 48), colors::secondaryText);
  p.setPen(Qt::white);
  p.setFont(menteeTabFont(14));
  p.drawText(QRectF(area.left(), c.y(), area.width(), 20), Qt::AlignCenter, shownError());
  p.setPen(colors::secondaryText);
  p.setFont(menteeTabFont(12));
  p.drawText(QRectF(area.left(), c.y() + 24, area.width(), 18), Qt::AlignCenter, QStringLiteral("Click to retry"));
}

void MenteeSetupFullscreenViewer::mouseReleaseEvent(QMouseEvent* event) {
  // No image viewer and no running load means the error is on screen; clicks in the toolbar's
  // strip do not count.
  if (event->button() == Qt::LeftButton && !_viewer && !isLoading(_currentIndex) &&
      _imageArea().contains(event->position().toPoint()))
    retryUrl(_currentIndex);
}

void MenteeSetupFullscreenViewer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      if (_onClose) _onClose();
      return;
    case Qt::Key_Left:
    case Qt::Key_Up:
      // At the first image this asks for -1, and the step forward at the last asks for one past
      // the end. goTo ignores both, so stepping does not wrap round.
      goTo(_currentIndex - 1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      goTo(_currentIndex + 1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

MenteeSetupFullscreenViewer* showMenteeSetupFullscreenViewer(state::ProviderContainer& container,
                                                             const std::vector<Json>& images, int index,
                                                             QWidget* context) {
  if (!context || index < 0 || index >= static_cast<int>(images.size())) return nullptr;
  BlurredDialogOptions options;
  options.barrierDismissible = false;
  // The page behind blurred harder than a dialog's, under black at 25 %.
  options.blurSigma = 12;
  options.barrierColor = QColor(0, 0, 0, 64);
  MenteeSetupFullscreenViewer* made = nullptr;
  showBlurredDialog(
      context,
      [&](const DialogClose& close) -> QWidget* {
        QWidget* window = context->window();
        // The viewer is 48 px smaller than the window each way, so 1280 x 800 gives 1232 x 752,
        // and never under 200 px a side.
        const QSize size = (window ? window->size() : QSize(1280, 800)) - QSize(48, 48);
        made = new MenteeSetupFullscreenViewer(container, images, index, [close] { close(std::nullopt); });
        made->setFixedSize(size.expandedTo(QSize(200, 200)));
        return made;
      },
      nullptr, options);
  // Gives the keys to the viewer from the start, without a click on it first.
  if (made) made->setFocus(Qt::OtherFocusReason);
  return made;
}

}  // namespace vp
