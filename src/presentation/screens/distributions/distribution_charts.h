#pragma once
// The distributions tab's three charts: how results spread over bins, how long winning and
// losing streaks run, and the average win against the average loss. Each sits in a
// DataPlaceholder that blurs it when its column is missing or there is nothing to show.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/distributions.h"
#include "state/container/provider_container.h"

namespace vp {

class DataPlaceholder;

// ---- the numbers behind the bar charts ----

struct DistBar {
  double value = 0;
  QColor color;
  QStringList tooltip;
};
struct DistGroup {
  std::vector<DistBar> bars;
  QString label;  // under the group; empty for none
};
struct DistBarModel {
  std::vector<DistGroup> groups;
  double barWidth = 20;
  double gap = 2;
  double bottomFontPx = 10;
  double maxCount = 0;
  std::optional<QString> unit;  // right-aligned under the bottom axis (money mode's currency)
};

DistBarModel pnlDistributionModel(const std::vector<DistributionBin>& bins, bool money,
                                  const std::optional<std::string>& currency);
DistBarModel streakDistributionModel(const StreakInfo& info);
// "Longest win: 3 | Longest loss: 2"
QString streakFooter(const StreakInfo& info);

// The labels of the count axis: whole values only, the largest count always, and no tick
// that would crowd it.
std::vector<double> countAxisLabels(double maxCount, double interval);

struct WinLossRow {
  QString label;
  double value = 0;  // 0 or more
  double scale = 0;
  QColor color;
  bool positive = true;
  QString valueText;
  // The bar's width in an area `areaWidth` wide: its share of the scale, at least 4.
  double barWidth(double areaWidth) const;
};
std::vector<WinLossRow> winLossRows(const WinLossComparison& c, bool money, const std::optional<std::string>& currency);
QString winLossSummary(const WinLossComparison& c, bool money, const std::optional<std::string>& currency);

// ---- widgets ----

// Bars in groups at x = 0 … k − 1 over a count axis, with a tooltip per bar; height
// changes animate over 150 ms.

class DistributionBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit DistributionBarChart(QWidget* parent = nullptr);
  void setModel(DistBarModel model);
  const DistBarModel& model() const { return _model; }
  // The group and bar under `pos`, as a hover would find them.
  std::optional<std::pair<int, int>> barAt(QPointF pos) const;
  void hoverAt(QPointF pos);
  // The bars' area; the count labels stand left of it.
  QRectF plotRect() const { return _plot(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QRectF _plot() const;
  double _plotHeight() const;
  // 28, or more when the widest count label needs it (10383 must not lose its first digit).
  double _leftReserved() const;
  QRectF _barRect(int group, int bar) const;
  double _yMax() const;
  double _shownValue(size_t group, size_t bar) const;
  DistBarModel _model;
  std::vector<double> _from;  // the heights a change animates from
  double _progress = 1;
  class QVariantAnimation* _animation = nullptr;
  std::optional<std::pair<int, int>> _hovered;
};

class PnlDistributionChart : public QWidget {
  Q_OBJECT
 public:
  explicit PnlDistributionChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  DataPlaceholder* placeholder() const { return _placeholder; }
  DistributionBarChart* chart() const { return _chart; }
  void refresh();

 private:
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  DataPlaceholder* _placeholder;
  DistributionBarChart* _chart;
};

class StreakDistributionChart : public QWidget {
  Q_OBJECT
 public:
  explicit StreakDistributionChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  DataPlaceholder* placeholder() const { return _placeholder; }
  DistributionBarChart* chart() const { return _chart; }
  QString footerText() const;
  void refresh();

 private:
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  DataPlaceholder* _placeholder;
  DistributionBarChart* _chart;
  class QLabel* _footer;
};

class WinLossBars : public QWidget {
  Q_OBJECT
 public:
  explicit WinLossBars(QWidget* parent = nullptr);
  void setRows(std::vector<WinLossRow> rows, bool money);
  const std::vector<WinLossRow>& rows() const { return _rows; }
  QSize sizeHint() const override { return {400, 24 * 2 + 12}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<WinLossRow> _rows;
  bool _money = false;
};

class WinLossComparisonChart : public QWidget {
  Q_OBJECT
 public:
  explicit WinLossComparisonChart(state::ProviderContainer& container, QWidget* parent = nullptr);
  DataPlaceholder* placeholder() const { return _placeholder; }
  WinLossBars* bars() const { return _bars; }
  QString summaryText() const;
  void refresh();

 private:
  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  DataPlaceholder* _placeholder;
  WinLossBars* _bars;
  class QLabel* _summary;
};

}  // namespace vp
