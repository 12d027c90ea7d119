#pragma once
// The band of statistics over the trades grid: the pinned metrics of the sheet over the
// trades in view, an expanded panel of every metric, pin editing, copying the values,
// and adding the columns a metric lacks.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "domain/statistics/metrics_banner_model.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "state/container/provider_container.h"

namespace vp {

class CopyableHover;
class ExpandedPanel;
class KitControl;
class MetricExpandToggle;
class MetricsTooltip;
class PinEditBar;
class PinnedStrip;

namespace state {
class MetricColumnsQueue;
}

class TradesMetricsBanner : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the banner.
  explicit TradesMetricsBanner(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~TradesMetricsBanner() override;

  bool expanded() const { return _expanded; }
  void setExpanded(bool expanded);
  // The pin scope: the current sheet's id, or the empty text.
  const std::string& scope() const { return _scope; }
  const MetricsBannerModel& model() const { return *_model; }
  // How many times the metrics were derived and the content built (never by the pointer).
  int rebuildCount() const { return _rebuilds; }

  CopyableHover* copyArea() const { return _copyArea; }
  PinnedStrip* pinnedStrip() const { return _strip; }
  ExpandedPanel* expandedPanel() const { return _panel; }
  PinEditBar* pinEditBar() const { return _editBar; }
  QWidget* pinButton() const;
  MetricExpandToggle* expandToggle() const { return _toggle; }
  MetricsTooltip* tooltip() const { return _tooltip; }

  // The chips a click copies now.
  std::vector<MetricChipData> copyList() const;
  void addColumnsForMetric(MetricId metric, const std::vector<std::string>& option);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _listenToScope();
  void _scheduleRebuild();
  void _letGoOfModel();
  void _rebuild();
  void _refreshHeight();
  void _enterPinEdit();
  void _exitPinEdit();
  void _showTooltip();
  void _hideTooltip();
  void _redrawTooltip();
  QPoint _toOverlayLocal(QPoint global) const;
  void _copyMetrics(const std::vector<MetricChipData>& chips);
  void _notice(const std::string& text);

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subs;
  state::Subscription _pinsSub;
  state::Subscription _hoverCountSub;
  std::unique_ptr<state::MetricColumnsQueue> _adds;
  std::string _scope;
  bool _scopeListened = false;
  bool _expanded = false;
  bool _hovering = false;
  QPoint _lastPointer;
  int _addHoverCount = 0;
  bool _rebuildPending = false;
  int _rebuilds = 0;
  // The figures' own model when it was made with this banner's pins and currency rule
  // (shared, not copied), else one made here. Never null.
  std::shared_ptr<const MetricsBannerModel> _model = std::make_shared<const MetricsBannerModel>();
  std::vector<MetricId> _pins;
  // The model was let go while hidden: only its value chips are kept.
  bool _modelLetGo = false;

  QWidget* _editBarSlot = nullptr;
  PinEditBar* _editBar = nullptr;
  CopyableHover* _copyArea = nullptr;
  QWidget* _content = nullptr;
  PinnedStrip* _strip = nullptr;
  ExpandedPanel* _panel = nullptr;
  KitControl* _pinButton = nullptr;
  MetricExpandToggle* _toggle = nullptr;
  QPointer<MetricsTooltip> _tooltip;
};

}  // namespace vp
