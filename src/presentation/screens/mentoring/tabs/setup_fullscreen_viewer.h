#pragma once
// The full-screen viewer of one image section of a mentee's setup: one image at a time in
// the annotatable viewer (drawings are not kept), the caption, and the side toolbar with
// previous and next. What each image's load answered is kept by index while the viewer is
// open, so stepping back shows it again without asking the storage service.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "state/container/provider_container.h"

namespace vp {

namespace annotation {
class AnnotatableImageViewer;
class AnnotationSideToolbar;
}  // namespace annotation

class MenteeSetupFullscreenViewer : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the viewer; `images` are every image of the
  // section, those without a storage path too.
  MenteeSetupFullscreenViewer(state::ProviderContainer& container, std::vector<Json> images, int index,
                              std::function<void()> onClose, QWidget* parent = nullptr);
  ~MenteeSetupFullscreenViewer() override;

  int currentIndex() const { return _currentIndex; }
  // `_goTo`: ignored outside the list.
  void goTo(int index);
  // `_retryUrl`: forgets what the index's load answered and loads it again.
  void retryUrl(int index);

  // ---- read-outs ----
  bool isLoading(int index) const;
  // The current image's error text as shown ("" while loading or showing the image).
  QString shownError() const;
  bool drawing() const { return _drawing; }
  annotation::AnnotatableImageViewer* imageViewer() const { return _viewer; }
  annotation::AnnotationSideToolbar* toolbar() const { return _toolbar; }
  // How many loads the viewer started (each asks the storage service for a URL).
  int loadsStarted() const { return _loadsStarted; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void _loadUrl(int index);
  void _show();
  void _layoutParts();
  QRect _imageArea() const;

  state::ProviderContainer& _container;  // not owned
  std::vector<Json> _images;
  std::function<void()> _onClose;
  int _currentIndex = 0;
  // By index: the answers kept (a picture, or none for "Image not available"), loading
  // flags and error texts.
  std::map<int, std::optional<MentorImage>> _results;
  std::map<int, bool> _loading;
  std::map<int, QString> _errors;
  std::map<int, MentorImageLoader*> _loaders;
  bool _drawing = false;
  int _loadsStarted = 0;
  int _viewerIndex = -1;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  annotation::AnnotationSideToolbar* _toolbar = nullptr;
  class QLabel* _caption = nullptr;
};

// Opens the viewer over `context`'s window on `images[index]`, over a blurred, darkened
// backdrop that a click does not close. Returns it (it closes itself), or null for an index
// outside the list.
MenteeSetupFullscreenViewer* showMenteeSetupFullscreenViewer(state::ProviderContainer& container,
                                                             const std::vector<Json>& images, int index,
                                                             QWidget* context);

}  // namespace vp
