/*
 * Shows one picture of a list at a time by switching a stack between four pages: no screenshots,
 * spinner, error and picture. A new list, a step and a retry each end in `_loadUrl`, which resets
 * the state flags and starts the loader; the loader's callback records the outcome and passes a
 * good picture to the viewer. `_refresh` then derives the page, chevrons and counter from those
 * fields alone, so it has to run after each change to them. The chevrons and the counter lie
 * outside the layouts and are placed by hand.
 */
#include "presentation/screens/mentoring/widgets/mentor_screenshot_preview_panel.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

#include "presentation/screens/mentoring/widgets/mentor_image_views.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/progress_spinner.h"

namespace vp {

namespace {

// Sharp in a preview pane, and cheap for a very large file.
const QSize kMentorPreviewPictureBound(1920, 1200);

QToolButton* mentorPreviewChevron(const QString& icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(materialIcon(icon, colors::text));
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(19, 21, 25, 204); border: none; border-radius: 16px; }"));
  return b;
}

// Yields an empty string for a non-object, a missing key or a value that is not a string, so a
// malformed row still goes through the loader and its callback like any other.
std::string mentorPreviewPath(const Json& image) {
  if (!image.is_object()) return {};
  const auto it = image.find("storage_path");
  return it != image.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

MentorScreenshotPreviewPanel::MentorScreenshotPreviewPanel(state::ProviderContainer& container, MentorImageList images,
                                                           QWidget* parent)
    : QWidget(parent), _container(container), _images(std::move(images)) {
  setObjectName(QStringLiteral("vpMentorScreenshotPreview"));
  _loader = new MentorImageLoader(_container, this);
  auto* host = new QWidget(this);
  _stack = new QStackedLayout(host);
  _none = new MentorImagePlaceholder(QStringLiteral("image_not_supported"), QStringLiteral("No screenshots"), 32, 12);
  _spinner = new ProgressSpinner;
  _errorView = new MentorImageErrorView({}, [this] { reload(); });
  _imageHost = new QWidget;
  auto* imageLayout = new QStackedLayout(_imageHost);
  imageLayout->setContentsMargins(0, 0, 0, 0);
  // The pages were made without a parent; adding them to the layout hands them to `host`, which
  // then owns them.
  for (QWidget* w : {static_cast<QWidget*>(_none), static_cast<QWidget*>(_spinner),
                     static_cast<QWidget*>(_errorView), _imageHost})
    _stack->addWidget(w);
  // Only `host` is in the outer layout and fills the panel. The buttons and counter made below are
  // plain children, which lets them float over the picture.
  auto* outer = new QStackedLayout(this);
  outer->addWidget(host);

  _prev = mentorPreviewChevron(QStringLiteral("chevron_left"), this);
  _next = mentorPreviewChevron(QStringLiteral("chevron_right"), this);
  _counter = new QLabel(this);
  QFont f = font();
  f.setPixelSize(11);
  _counter->setFont(f);
  _counter->setStyleSheet(
      QStringLiteral("QLabel { color: #9E9EA3; background: rgba(19, 21, 25, 204); border-radius: 4px; padding: 4px 8px; }"));
  connect(_prev, &QToolButton::clicked, this, [this] { navigate(-1); });
  connect(_next, &QToolButton::clicked, this, [this] { navigate(+1); });
  // Last, because it runs `_refresh`, which uses the stack, both chevrons and the counter.
  _loadUrl();
}

MentorScreenshotPreviewPanel::~MentorScreenshotPreviewPanel() = default;

QString MentorScreenshotPreviewPanel::errorMessage() const {
  return _message.isEmpty() ? QStringLiteral("Image not available") : _message;
}

bool MentorScreenshotPreviewPanel::showsNoScreenshots() const { return _stack->currentWidget() == _none; }

void MentorScreenshotPreviewPanel::setImages(MentorImageList images) {
  // Compares the pointers, not the contents: a fresh list with equal entries goes back to index 0
  // and loads again.
  if (images == _images) return;
  _images = std::move(images);
  _index = 0;
  _loadUrl();
}

void MentorScreenshotPreviewPanel::navigate(int step) {
  // Must precede the clamp, whose upper bound would be -1 for an empty list, below its lower
  // bound.
  if (_count() == 0) return;
  // With three images at index 2, a step of +1 gives clamp(3, 0, 2) = 2, the same place, so
  // nothing is loaded again.
  const int next = std::clamp(_index + step, 0, int(_count()) - 1);
  if (next == _index) return;
  _index = next;
  _loadUrl();
}

void MentorScreenshotPreviewPanel::reload() { _loadUrl(); }

void MentorScreenshotPreviewPanel::_loadUrl() {
  if (_count() == 0) {
    // A load begun for an earlier list has no place left to show its result.
    _loader->cancel();
    _loading = false;
    _error = false;
    _message.clear();
    _refresh();
    return;
  }
  _loading = true;
  _error = false;
  _message.clear();
  const Json& image = (*_images)[size_t(std::clamp(_index, 0, int(_count()) - 1))];
  const std::string path = mentorPreviewPath(image);
  // Before the load, so the spinner shows at once and the callback has the last word on the page
  // even if it runs inside `load`.
  _refresh();
  _loader->load(
      path,
      [this](const MentorImage& result) {
        _loading = false;
        _error = !result.ok();
        // An image row without a path reads as not available here.
        _message = result.error == MentorImageError::noPath ? mentorImageErrorText(MentorImageError::notAvailable)
                                                           : result.errorText();
        // Before `_refresh`, which shows the error page as long as no viewer exists.
        if (result.ok()) _show(result);
        _refresh();
      },
      kMentorPreviewPictureBound);
}

void MentorScreenshotPreviewPanel::_show(const MentorImage& image) {
  annotation::AnnotatableImageViewerInputs in;
  in.compact = true;
  in.annotationsVisible = true;
  // The file's own bytes, from memory: the viewer reads the picture's true size from them.
  const QByteArray bytes = image.bytes;
  // The lambda holds its own QByteArray, which shares the data by reference count, so the bytes
  // stay valid after `image` is gone.
  in.loadImageBytes = annotation::makeImageBytesLoader(
      [bytes](annotation::ImageBytesDone done) { done(annotation::LoadedImageBytes{bytes, {}}); });
  auto* picture = new annotation::ContainFitImage(image.image);
  // The viewer is made with the first good picture and then reused. It stays alive behind the
  // other pages when a later load fails.
  if (_viewer) {
    _viewer->setInputs(std::move(in));
    _viewer->setChild(picture);
  } else {
    _viewer = new annotation::AnnotatableImageViewer(_container, picture, std::move(in));
    _imageHost->layout()->addWidget(_viewer);
  }
}

// The order of the tests matters: an empty list wins over loading, loading over an error, and the
// picture page is left for a finished load without error.
void MentorScreenshotPreviewPanel::_refresh() {
  QWidget* page = _imageHost;
  if (_count() == 0) page = _none;
  else if (_loading) page = _spinner;
  else if (_error || !_viewer) page = _errorView;
  if (page == _errorView) _errorView->setMessage(errorMessage());
  _stack->setCurrentWidget(page);
  const bool many = _count() > 1;
  // Each chevron hides at its end of the list, and both hide for a single image.
  _prev->setVisible(many && _index > 0);
  _next->setVisible(many && _index < int(_count()) - 1);
  _counter->setVisible(many);
  if (many) _counter->setText(QStringLiteral("%1 / %2").arg(_index + 1).arg(_count()));
  // The counter's width changes with its text, for instance from "9 / 12" to "10 / 12", so its
  // place is worked out again.
  _layoutOverlays();
}

void MentorScreenshotPreviewPanel::_layoutOverlays() {
  // Sized first, since its position below is measured back from the right and bottom edges.
  _counter->adjustSize();
  // Centres the chevrons: a 400 px high panel and a 32 px button give y = 184.
  const int cy = (height() - _prev->height()) / 2;
  _prev->move(8, cy);
  _next->move(width() - 8 - _next->width(), cy);
  _counter->move(width() - 8 - _counter->width(), height() - 8 - _counter->height());
  // Lifts the overlays above `host`, which covers the whole panel.
  _prev->raise();
  _next->raise();
  _counter->raise();
}

void MentorScreenshotPreviewPanel::resizeEvent(QResizeEvent*) { _layoutOverlays(); }

void MentorScreenshotPreviewPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::tallField);
}

}  // namespace vp
