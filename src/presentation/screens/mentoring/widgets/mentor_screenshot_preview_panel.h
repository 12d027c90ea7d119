#pragma once
// One trade's screenshots beside the mentor's table of a mentee (and the studies tab), one
// at a time, each fetched afresh through a presigned URL into memory; nothing drawn on it
// is stored.
#include <QWidget>

#include <memory>
#include <vector>

#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "state/container/provider_container.h"

class QStackedLayout;
class QToolButton;
class QLabel;

namespace vp {

namespace annotation {
class AnnotatableImageViewer;
}
class MentorImageErrorView;
class MentorImagePlaceholder;
class ProgressSpinner;

using MentorImageList = std::shared_ptr<const std::vector<Json>>;

class MentorScreenshotPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the panel. `images`: image maps, `storage_path`
  // read from each; null counts as none.
  MentorScreenshotPreviewPanel(state::ProviderContainer& container, MentorImageList images, QWidget* parent = nullptr);
  ~MentorScreenshotPreviewPanel() override;

  // Another list object starts again at its first image; the same object keeps the place.
  void setImages(MentorImageList images);
  const MentorImageList& images() const { return _images; }

  // `_navigate`: by +1 or -1, clamped; a new place loads its image.
  void navigate(int step);
  // `_loadUrl` of the current image (the error view's tap).
  void reload();

  // Read-outs for tests.
  int currentIndex() const { return _index; }
  bool isLoading() const { return _loading; }
  bool hasError() const { return _error; }
  QString errorMessage() const;
  QToolButton* previousButton() const { return _prev; }
  QToolButton* nextButton() const { return _next; }
  QLabel* counter() const { return _counter; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  MentorImageErrorView* errorView() const { return _errorView; }
  bool showsNoScreenshots() const;
  const MentorImageLoader& loader() const { return *_loader; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _loadUrl();
  void _show(const MentorImage& image);
  void _refresh();
  void _layoutOverlays();
  size_t _count() const { return _images ? _images->size() : 0; }

  state::ProviderContainer& _container;
  MentorImageList _images;
  int _index = 0;
  bool _loading = true;
  bool _error = false;
  QString _message;
  MentorImageLoader* _loader = nullptr;
  QStackedLayout* _stack = nullptr;
  MentorImagePlaceholder* _none = nullptr;
  ProgressSpinner* _spinner = nullptr;
  MentorImageErrorView* _errorView = nullptr;
  QWidget* _imageHost = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  QToolButton* _prev = nullptr;
  QToolButton* _next = nullptr;
  QLabel* _counter = nullptr;
};

}  // namespace vp
