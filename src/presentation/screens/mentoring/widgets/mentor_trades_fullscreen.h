#pragma once
// The full-screen viewer the mentor opens from a row of a mentee's table: the trade's first
// screenshot (fetched into memory) beside the trade's values, stepping through the sheet's
// trades in snapshot order with the arrow keys.
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "presentation/screens/mentoring/widgets/mentor_image_loader.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

namespace annotation {
class AnnotatableImageViewer;
}
class MentorImageErrorView;
class MentorImagePlaceholder;
class ProgressSpinner;

class MentorTradesFullscreenViewer : public QWidget {
  Q_OBJECT
 public:
  MentorTradesFullscreenViewer(state::ProviderContainer& container, state::JsonMapList columns,
                               std::shared_ptr<const MentorScreenshotsByTrade> screenshots, std::string tradeId,
                               std::string menteeId, state::JsonMapList trades, std::function<void()> close,
                               QWidget* parent = nullptr);
  ~MentorTradesFullscreenViewer() override;

  const std::string& currentTradeId() const { return _currentTradeId; }
  void goPrev();
  void goNext();
  // `_loadUrl`: resolves the trade's first screenshot unless already resolved.
  void loadImage(const std::string& tradeId);
  // The error view's tap: forgets what was resolved and loads again.
  void retry();

  // Read-outs for tests.
  enum class Shown { none, loading, error, image };
  Shown shown() const { return _shown; }
  QString errorText() const;
  MentorImageErrorView* errorView() const { return _errorView; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  QLabel* dataTitle() const { return _title; }
  int backendAsks() const { return _asks; }

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  // A trade's first screenshot once resolved: the picture, or why there is none.
  struct Resolved {
    MentorImageError error = MentorImageError::none;
    MentorImage image;
  };
  void _go(int step);
  void _refresh();
  void _fillData();
  void _remember(const std::string& tradeId, Resolved resolved);
  const Json* _firstImage(const std::string& tradeId) const;

  state::ProviderContainer& _container;
  state::JsonMapList _columns;
  std::shared_ptr<const MentorScreenshotsByTrade> _screenshots;
  std::string _currentTradeId;
  std::string _menteeId;
  state::JsonMapList _trades;
  std::function<void()> _close;
  MentorImageLoader* _loader = nullptr;
  std::string _loadingTradeId;
  std::map<std::string, Resolved> _resolved;
  std::deque<std::string> _pictureOrder;  // trades whose pictures are kept, oldest first
  std::map<std::string, MentorImageError> _errors;  // failures a later visit retries
  int _asks = 0;
  Shown _shown = Shown::none;

  QStackedLayout* _stack = nullptr;
  MentorImagePlaceholder* _none = nullptr;
  ProgressSpinner* _spinner = nullptr;
  MentorImageErrorView* _errorView = nullptr;
  QWidget* _imageHost = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  QLabel* _title = nullptr;
  QWidget* _dataList = nullptr;
  QVBoxLayout* _dataLayout = nullptr;
};

// Opens the viewer on `tradeId` over a blurred, darkened backdrop that a tap outside does
// not close.
void showMentorTradesFullscreen(QWidget* context, state::ProviderContainer& container, state::JsonMapList columns,
                                std::shared_ptr<const MentorScreenshotsByTrade> screenshots, const std::string& tradeId,
                                const std::string& menteeId, state::JsonMapList trades);

}  // namespace vp
