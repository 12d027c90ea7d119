#pragma once
// The full-window viewer of one image block: the images as they were when it opened, stepped
// through with the arrow keys or the side toolbar (each step asks the annotation viewer's
// guard first), drawn on with the annotation viewer, closed with Escape or the toolbar.
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/setup_images.h"
#include "presentation/screens/setups/widgets/setup_images_actions.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp::state {
class ProviderContainer;
}
namespace vp::annotation {
class AnnotatableImageViewer;
class AnnotationSideToolbar;
}  // namespace vp::annotation

namespace vp::setups {

class _FullImageViewer : public QWidget {
  Q_OBJECT
 public:
  // `images`: the block's list at the moment it opened; later adds and deletes leave it.
  _FullImageViewer(state::ProviderContainer& container, std::vector<db::SetupImage> images, int initialIndex,
                   SetupImagesActions actions, std::function<void()> close, QWidget* parent = nullptr);
  ~_FullImageViewer() override;

  // The setup's live images: the shown row is read from them when they hold it, so saved
  // notes and captions show at once.
  void setLiveImages(const std::vector<db::SetupImage>& live);

  int currentIndex() const { return _currentIndex; }
  // The row shown (live when known).
  db::SetupImage shownRow() const;
  annotation::AnnotatableImageViewer* imageViewer() const { return _viewer; }
  annotation::AnnotationSideToolbar* toolbar() const { return _toolbar; }
  QLabel* captionLabel() const { return _caption; }
  bool pictureBroken() const { return _broken; }
  bool pictureReady() const { return _ready; }
  // The loading indicator stands in for a file still coming from the cloud.
  bool showsFetching() const { return _fetching; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void _rebuild();
  void _layout();
  void _loadPicture();
  void _goTo(int index);
  void _guardedNavigate(std::function<void()> step);
  void _close();
  void _fail(const QString& message);

  state::ProviderContainer& _container;
  std::vector<db::SetupImage> _images;
  std::vector<db::SetupImage> _live;
  SetupImagesActions _actions;
  std::function<void()> _closeFn;
  int _currentIndex = 0;
  bool _drawing = false;
  bool _closed = false;
  int _pictureRequest = 0;
  std::optional<std::string> _pictureFor;  // the id and path the picture was made for
  bool _broken = false;
  bool _ready = false;
  bool _fetching = false;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  annotation::AnnotationSideToolbar* _toolbar = nullptr;
  QLabel* _caption = nullptr;
  // A file that comes from the cloud after its row: shown when it lands.
  std::vector<state::Subscription> _fetchSubs;
};

// Opens the viewer over the window on `index` of `images`, unless that image's file is
// missing and not on its way from the cloud (then nothing happens). Returns the viewer, or null.
_FullImageViewer* showSetupFullImage(QWidget* context, state::ProviderContainer& container,
                                     const std::vector<db::SetupImage>& images, int index,
                                     const SetupImagesActions& actions, std::function<void()> onClosed = {});

}  // namespace vp::setups
