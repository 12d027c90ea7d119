#pragma once
// The screenshot viewer's side panel with the shown trade's cells, one row per visible
// template column. While it is shown it keeps a hosted live session supplied with the same
// rows; removing it clears them.
#include <QFrame>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "data/database/tables/trade_images.h"
#include "state/container/provider_container.h"

class QVBoxLayout;
class QLabel;

#include <functional>

namespace vp {
namespace live {
class LiveSessionController;
}
namespace annotation {
class AnnotatableImageViewer;
class AnnotationSideToolbar;
}  // namespace annotation

class TradeDataPanel : public QFrame {
  Q_OBJECT
 public:
  TradeDataPanel(state::ProviderContainer& container, db::Trade trade, int indexInList, int totalInList,
                 QWidget* parent = nullptr);
  ~TradeDataPanel() override;

  void setTrade(db::Trade trade, int indexInList, int totalInList);
  // Read-outs for tests.
  QLabel* header() const { return _header; }
  int rowCount() const { return _rowCount; }
  bool showsNoColumns() const { return _empty != nullptr; }

 private:
  void _rebuild();

  state::ProviderContainer& _container;
  db::Trade _trade;
  int _index = 0;
  int _total = 0;
  std::shared_ptr<live::LiveSessionController> _session;  // read once, never watched
  std::vector<state::Subscription> _subs;
  QVBoxLayout* _layout = nullptr;
  QWidget* _body = nullptr;
  QLabel* _header = nullptr;
  QLabel* _empty = nullptr;
  int _rowCount = 0;
  int _generation = 0;
};

// While the current sheet is a Rithmic sheet: the compact attribution strip, centred.
class RithmicViewerFooter : public QWidget {
  Q_OBJECT
 public:
  RithmicViewerFooter(state::ProviderContainer& container, QWidget* parent = nullptr);

 private:
  state::Subscription _sub;
};

// The full-window viewer of a trade's newest screenshot, moving through the grid's trades.
class FullImageViewer : public QWidget {
  Q_OBJECT
 public:
  FullImageViewer(state::ProviderContainer& container, const db::TradeImage& opening, std::function<void()> close,
                  QWidget* parent = nullptr);
  ~FullImageViewer() override;

  void goNext();
  void goPrev();
  const std::string& currentTradeId() const { return _currentTradeId; }
  const std::optional<std::string>& selectedImageId() const { return _selectedImageId; }
  annotation::AnnotatableImageViewer* imageViewer() const { return _viewer; }
  annotation::AnnotationSideToolbar* toolbar() const { return _toolbar; }
  TradeDataPanel* dataPanel() const { return _panel; }
  QWidget* footer() const { return _footer; }
  QRect imageArea() const;
  bool showsEmptyState() const { return !_shownImage; }
  // The shown screenshot's file is still coming from the cloud.
  bool showsFetching() const { return _shownImage && _shownPicture == kPictureFetching; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void _rebuild();
  void _layout();
  void _guardedNavigate(std::string tradeId);
  void _confirmDelete();
  void _close();

  state::ProviderContainer& _container;
  std::function<void()> _closeFn;
  std::string _currentTradeId;
  std::optional<std::string> _selectedImageId;
  std::optional<db::TradeImage> _shownImage;
  static constexpr int kNoPicture = 0, kPictureFile = 1, kPictureFetching = 2;
  int _shownPicture = kNoPicture;  // what the viewer shows for _shownImage
  bool _dataPanelOpen = false;
  bool _drawing = false;
  bool _rithmic = false;
  bool _handedOver = false;
  std::optional<std::string> _lastHandedImageId;
  bool _lastHandedRithmic = false;
  int _index = -1;
  int _tradeCount = 0;
  std::shared_ptr<live::LiveSessionController> _session;
  std::vector<state::Subscription> _subs;
  state::Subscription _imagesSub;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  annotation::AnnotationSideToolbar* _toolbar = nullptr;
  TradeDataPanel* _panel = nullptr;
  QWidget* _footer = nullptr;
  bool _closed = false;
};

// Opens the viewer on the trade's newest screenshot, or, without one, lets the user pick a
// file and attaches it; a failed attach shows a red "Error: " snack bar.
void showTradeImagesPanel(QWidget* context, state::ProviderContainer& container, const std::string& tradeId,
                          std::function<void()> onClosed = {});

}  // namespace vp
