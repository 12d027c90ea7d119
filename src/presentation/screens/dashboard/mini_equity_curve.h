#pragma once
// The dashboard's equity card: "Equity Curve — <period>" over a 200 px line chart of the
// cumulative result of the period's trades, in R or money by the dashboard's mode.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/date_time_formatter.h"
#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;

namespace vp {

namespace charts {
class LineChart;
}

// "Day" whenever the period covers a single day, else by period ("Week", "Month",
// "Quarter", "Year", "All Time", "Custom", "Last N Trades").
std::string miniEquityPeriodLabel(Period period, const std::optional<DateRange>& customRange);
// The two tooltip lines: the compact exit date of the point at position x (empty when the
// curve has none there) and the value (formatMoneyFull, or the number and "R", no "+").
std::vector<std::string> miniEquityTooltip(const std::vector<EquityCurvePoint>& curve, int x, double y, bool money,
                                           const std::optional<std::string>& currency, const DateTimeFormatter& f);

class MiniEquityCurve : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the card.
  explicit MiniEquityCurve(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~MiniEquityCurve() override;
  QLabel* titleLabel() const { return _title; }
  QLabel* messageLabel() const { return _message; }
  charts::LineChart* chart() const { return _chart; }
  bool showsChart() const;

 private:
  void _refresh();
  state::ProviderContainer& _container;
  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
  charts::LineChart* _chart = nullptr;
  QStackedLayout* _stack = nullptr;
};

}  // namespace vp
