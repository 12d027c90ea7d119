#pragma once
// The screenshot previews of a study page: a chart row's screenshot, with its drawings and
// a remove button, and the newest screenshot of a trade row's trade. Files are read only
// inside the images folder: a stored path that leads elsewhere shows "No screenshot", like
// a missing file, and its bytes are never read, exported or sent to a live session. The
// panels store drawings on their rows and queue nothing for sync.
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "state/container/provider_container.h"

namespace vp::annotation {
class AnnotatableImageViewer;
}

namespace vp::research {

// The #0E1013 fill with the image-not-supported icon and "No screenshot".
class NoScreenshotView : public QWidget {
  Q_OBJECT
 public:
  explicit NoScreenshotView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

struct ChartPreviewInputs {
  std::string screenshotPath;  // as stored on the entry
  std::string entryId;
  std::optional<std::string> annotationsJson;
  bool annotationsVisible = true;
  std::function<void()> onRemove;
};

class ChartPreviewPanel : public QWidget {
  Q_OBJECT
 public:
  ChartPreviewPanel(state::ProviderContainer& container, ChartPreviewInputs inputs, QWidget* parent = nullptr);
  ~ChartPreviewPanel() override;
  // The page's rebuild with the entry's current values; the file is looked up again.
  void setInputs(ChartPreviewInputs inputs);

  bool showsNoScreenshot() const { return _none != nullptr; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  QWidget* removeButton() const { return _remove; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _rebuild();
  void _layout();

  state::ProviderContainer& _container;  // not owned
  ChartPreviewInputs _in;
  std::optional<std::string> _shownFile;  // the confined file the viewer shows
  NoScreenshotView* _none = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
  QWidget* _remove = nullptr;
};

class TradePreviewPanel : public QWidget {
  Q_OBJECT
 public:
  TradePreviewPanel(state::ProviderContainer& container, std::string tradeId, QWidget* parent = nullptr);
  ~TradePreviewPanel() override;
  void setTradeId(std::string tradeId);

  bool showsLoading() const { return _spinner && !_spinner->isHidden(); }
  bool showsNoScreenshot() const { return _none != nullptr; }
  annotation::AnnotatableImageViewer* viewer() const { return _viewer; }
  // The screenshot row shown; none when none is.
  const std::optional<std::string>& shownImageId() const { return _shownImageId; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _watch();
  void _rebuild();
  void _layout();

  state::ProviderContainer& _container;  // not owned
  std::string _tradeId;
  state::Subscription _sub;
  std::optional<std::string> _shownImageId;
  std::optional<std::string> _shownFile;
  QWidget* _spinner = nullptr;
  NoScreenshotView* _none = nullptr;
  annotation::AnnotatableImageViewer* _viewer = nullptr;
};

}  // namespace vp::research
