#pragma once
// The page of "/equity": the title, the R / money toggle, the compare-mode toggle and the
// period dropdown over the equity chart, which is blurred behind a placeholder when there is
// no curve or the mode's value column is missing.
#include <QWidget>

#include <vector>

#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QHBoxLayout;
class QStackedLayout;

namespace vp {

class PeriodRangeDropdown;

class DataPlaceholder;
class EquityChart;
class MetricModeToggle;

// A rounded pill: green tint and text when selected, #1A1D22 while hovered.
class EquityPillButton : public KitControl {
  Q_OBJECT
 public:
  EquityPillButton(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QString label() const { return _label; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }
  QColor fillColor() const;
  QSize sizeHint() const override;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

class EquityScreen : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the screen.
  explicit EquityScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~EquityScreen() override;

  PeriodRangeDropdown* periodDropdown() const { return _period; }
  EquityPillButton* singlePill() const { return _singlePill; }
  EquityPillButton* comparePill() const { return _comparePill; }
  MetricModeToggle* metricToggle() const { return _toggle; }
  DataPlaceholder* placeholder() const { return _placeholder; }
  EquityChart* chart() const { return _chart; }
  QLabel* errorLabel() const { return _error; }
  // 0 loading, 1 error, 2 the chart.
  int bodyState() const;

 private:
  void _refresh();

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  PeriodRangeDropdown* _period = nullptr;
  EquityPillButton* _singlePill = nullptr;
  EquityPillButton* _comparePill = nullptr;
  MetricModeToggle* _toggle = nullptr;
  QStackedLayout* _body = nullptr;
  QLabel* _error = nullptr;
  DataPlaceholder* _placeholder = nullptr;
  EquityChart* _chart = nullptr;
};

}  // namespace vp
