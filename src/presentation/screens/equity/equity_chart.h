#pragma once
// The equity curve of the equity screen. In compare mode `single`: the cumulative result of
// the dashboard's period-cut trades as one line, green above zero and red below, with its
// areas and a tooltip per trade. In `liveVsBacktest`: the live and backtest curves as two
// plain lines aligned by trade ordinal, under a legend. R or money by the screen's mode;
// money over mixed currencies shows a notice instead.
#include <QWidget>

#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

namespace charts {
class LineChart;
}

class EquityChart : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the chart.
  explicit EquityChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~EquityChart() override;

  // `loading`: while a large list's curve is first made on a worker, and in compare mode
  // while a large sheet's live and backtest rows are read and their curves first made.
  enum class Shown { mixedCurrencies, single, compare, loading };
  Shown shown() const { return _shown; }
  QLabel* mixedCurrencyLabel() const { return _mixed; }
  charts::LineChart* singleChart() const { return _single; }
  charts::LineChart* compareChart() const { return _compare; }
  QLabel* liveLegend() const { return _liveLegend; }
  QLabel* backtestLegend() const { return _backtestLegend; }
  QLabel* singleUnitLabel() const { return _singleUnit; }

 private:
  void _refresh();
  // Follows the compare curves only while they are shown: making them reads the sheet's
  // live and backtest rows, which the single curve does not need.
  void _followCompare(bool on);

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  std::vector<state::Subscription> _compareSubscriptions;
  QStackedLayout* _stack = nullptr;
  QLabel* _mixed = nullptr;
  charts::LineChart* _single = nullptr;
  charts::LineChart* _compare = nullptr;
  QLabel* _singleUnit = nullptr;
  QLabel* _compareUnit = nullptr;
  QLabel* _liveLegend = nullptr;
  QLabel* _backtestLegend = nullptr;
  QWidget* _liveIcon = nullptr;
  QWidget* _backtestIcon = nullptr;
  Shown _shown = Shown::single;
};

}  // namespace vp
