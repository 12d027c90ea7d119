#pragma once
// The first row of the dashboard: total, win rate, profit factor and average win / loss,
// each naming the sheet columns it lacks instead of a value.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/metric_mode.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"

class QLabel;
class QVBoxLayout;

namespace vp {

class AvgWinLossBar;
class RingPainter;
class SemiGaugePainter;

struct MetricCardInputs {
  SummaryMetrics summary;
  state::DashboardBreakdown breakdown;
  MetricMode mode = MetricMode::r;
  std::optional<std::string> currency;
  bool mixedCurrencies = false;
  std::set<std::string> columnTypes;  // semantic types of the sheet's columns
};

enum class MetricCardKind { total, winRate, profitFactor, avgWinLoss };

// What one card shows; the drawing's inputs come from the breakdown.
struct MetricCardModel {
  MetricCardKind kind = MetricCardKind::total;
  QString title;
  QString value;
  QColor color;
  QStringList missing;  // short labels of the missing columns, in order; empty: none missing
  bool operator==(const MetricCardModel&) const = default;
};

std::array<MetricCardModel, 4> buildMetricCardModels(const MetricCardInputs& in);

// "No data, needs:" and a chip per label, "+" between them, wrapping.
class MissingColumnsRow : public QWidget {
  Q_OBJECT
 public:
  explicit MissingColumnsRow(const QStringList& labels, QWidget* parent = nullptr);
  const QStringList& labels() const { return _labels; }

 private:
  QStringList _labels;
};

// The semicircle over the three counts (wins green, break-evens amber, losses red).
class WinRateGauge : public QWidget {
  Q_OBJECT
 public:
  explicit WinRateGauge(QWidget* parent = nullptr);
  void setCounts(long long wins, long long breakEvens, long long losses);
  SemiGaugePainter* painter() const { return _painter; }
  QStringList countTexts() const;

 private:
  SemiGaugePainter* _painter;
  std::array<QLabel*, 3> _counts{};
};

// The ring of gross win against gross loss.
class ProfitFactorRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProfitFactorRing(QWidget* parent = nullptr);
  void setGross(double grossWin, double grossLoss);
  RingPainter* painter() const { return _painter; }

 private:
  RingPainter* _painter;
};

// One card: the title and either the value or the missing columns on the left, the
// drawing on the right when there is one and nothing is missing.
class MetricCard : public QWidget {
  Q_OBJECT
 public:
  MetricCard(QWidget* visual, QWidget* parent = nullptr);
  void setModel(const MetricCardModel& model);
  const MetricCardModel& model() const { return _model; }
  QLabel* titleLabel() const { return _title; }
  QLabel* valueLabel() const { return _value; }
  QWidget* visual() const { return _visual; }
  MissingColumnsRow* missingRow() const { return _missing; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MetricCardModel _model;
  QLabel* _title;
  QLabel* _value;
  QWidget* _visual;
  MissingColumnsRow* _missing = nullptr;
  QVBoxLayout* _left;
};

class MetricCardsRow : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the row.
  explicit MetricCardsRow(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~MetricCardsRow() override;
  MetricCard* card(MetricCardKind kind) const { return _cards[static_cast<size_t>(kind)]; }
  WinRateGauge* winRateGauge() const { return _gauge; }
  ProfitFactorRing* profitFactorRing() const { return _ring; }
  AvgWinLossBar* avgWinLossBar() const { return _bar; }

 private:
  void _refresh();
  state::ProviderContainer& _container;
  std::array<MetricCard*, 4> _cards{};
  WinRateGauge* _gauge;
  ProfitFactorRing* _ring;
  AvgWinLossBar* _bar;
};

}  // namespace vp
