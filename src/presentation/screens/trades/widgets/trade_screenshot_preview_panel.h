#pragma once
// The trades grid's preview of the selected row's screenshots: one at a time, newest first,
// with its notes, arrows between the trade's screenshots and a position counter.
#include <QWidget>

#include <optional>
#include <string>

#include "data/database/tables/trade_images.h"
#include "state/container/provider_container.h"

class QLabel;
class QToolButton;

namespace vp {
namespace annotation {
class AnnotatableImageViewer;
}

class TradeScreenshotPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  TradeScreenshotPreviewPanel(state::ProviderContainer& container, std::string tradeId, QWidget* parent = nullptr);
  ~TradeScreenshotPreviewPanel() override;

  const std::string& tradeId() const { return _tradeId; }
  // Another row: back to its newest screenshot.
  void setTradeId(std::string tradeId);

  // Read-outs for tests.
  int shownIndex() const { return _shownIndex; }
  QToolButton* previousButton() const { return _prev; }
  QToolButton* nextButton() const { return _next; }
  QLabel* counter() const { return _counter; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  bool showsEmptyState() const { return _state == Shown::empty; }
  bool showsLoading() const { return _state == Shown::loading; }
  // The shown screenshot's file is still coming from the cloud.
  bool showsFetching() const { return _state == Shown::image && _viewerPicture == PictureShown::fetching; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  enum class Shown { loading, empty, image };
  enum class PictureShown { file, fetching, missing };
  void _watch();
  void _rebuild();
  void _layoutOverlays();

  state::ProviderContainer& _container;
  std::string _tradeId;
  int _currentIndex = 0;
  int _shownIndex = 0;
  Shown _state = Shown::loading;
  std::optional<std::string> _viewerImageId;
  std::optional<std::string> _viewerImagePath;
  PictureShown _viewerPicture = PictureShown::missing;
  state::Subscription _sub;
  state::Subscription _fetchesSub;
  state::Subscription _cloudSub;
  QWidget* _spinner = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  QToolButton* _prev = nullptr;
  QToolButton* _next = nullptr;
  QLabel* _counter = nullptr;
};

}  // namespace vp
