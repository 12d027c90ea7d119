#pragma once
// The summary metrics of the mentee's trades on view (after the mentor's filters, hidden
// trades and Last N) above the mentor's table: the pinned chips, the full catalogue when
// expanded, and a tap that copies what is shown. Pins are stored per mentee and sheet.
#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metrics_banner_model.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"

namespace vp {

class CopyableHover;
class ExpandedPanel;
class MetricExpandToggle;
class MetricsPinButton;
class PinEditBar;
class PinnedStrip;

class MentorMetricsBanner : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the banner. `pinScope`: the mentee id, "_" and
  // the sheet on view. `semanticTypes`: those of the table's visible columns.
  MentorMetricsBanner(state::ProviderContainer& container, std::string menteeId, std::string pinScope,
                      std::set<std::string> semanticTypes, QWidget* parent = nullptr);
  ~MentorMetricsBanner() override;

  void setSemanticTypes(std::set<std::string> types);
  bool expanded() const { return _expanded; }
  void setExpanded(bool expanded);
  void enterPinEdit();
  void exitPinEdit();
  // What a tap copies now: every value chip when expanded, else the pinned ones.
  std::vector<MetricChipData> copyList() const;
  void copyMetrics();

  const std::string& pinScope() const { return _scope; }
  const MetricsBannerModel& model() const { return _model; }
  PinnedStrip* strip() const { return _strip; }
  ExpandedPanel* panel() const { return _panel; }
  PinEditBar* editBar() const { return _editBar; }
  QWidget* pinButton() const;
  CopyableHover* copyArea() const { return _copyArea; }
  // How often the statistics were worked out (they follow the list, not each rebuild).
  int computeCount() const { return _computes; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _scheduleRebuild();
  void _rebuild();

  state::ProviderContainer& _container;
  std::string _menteeId, _scope;
  std::set<std::string> _semanticTypes;
  bool _expanded = false;
  bool _rebuildPending = false;
  state::TradeStatsListPtr _statsOf;  // the list the figures below were made from
  std::vector<MetricChipData> _chips;
  DetailedBreakdown _breakdown;
  MetricsBannerModel _model;
  int _computes = 0;

  QWidget* _editBarSlot = nullptr;
  QWidget* _rowBox = nullptr;
  CopyableHover* _copyArea = nullptr;
  QWidget* _content = nullptr;
  PinnedStrip* _strip = nullptr;
  ExpandedPanel* _panel = nullptr;
  PinEditBar* _editBar = nullptr;
  MetricsPinButton* _pinButton = nullptr;
  MetricExpandToggle* _toggle = nullptr;
  std::vector<state::Subscription> _subs;
  state::Subscription _pinsSub;
};

}  // namespace vp
