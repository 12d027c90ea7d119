#pragma once
// The key figures above every calendar view, and the cell that sums up one week row of the
// month grid.
#include <QWidget>

#include <optional>
#include <vector>

#include "domain/statistics/metric_mode.h"
#include "presentation/screens/calendar/calendar_view_rules.h"
#include "state/container/provider_container.h"

namespace vp {

using MetricModeProvider = state::NotifierProvider<state::ValueNotifier<MetricMode>>;

// The lead figure, a divider and the other chips, wrapping over the full width. Follows
// the selected period's figures, the calendar's R/money switch, the display settings and
// the active currency.
class CalendarMonthSummary : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarMonthSummary(state::ProviderContainer& container, QWidget* parent = nullptr);
  const std::vector<calendar::KpiData>& kpis() const { return _kpis; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();
  struct Placed {
    QRectF box;
    int index;  // into _kpis; -1 for the divider
  };
  std::vector<Placed> _place(int width, int* height) const;

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subs;
  std::vector<calendar::KpiData> _kpis;
};

// The week's result lines, its win rate and a badge of its trading days, aligned by the
// week-summary alignment. Follows `metricModeProvider`, the display settings and the
// active currency.
class CalendarWeekSummaryCell : public QWidget {
  Q_OBJECT
 public:
  CalendarWeekSummaryCell(state::ProviderContainer& container, MetricModeProvider metricModeProvider,
                          QWidget* parent = nullptr);
  void setSummary(std::optional<state::WeekSummary> summary);
  const calendar::WeekCellContent& content() const { return _content; }
  // The height its lines need.
  int contentHeight() const;
  QSize sizeHint() const override { return {80, contentHeight()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _refresh();

  state::ProviderContainer& _container;
  MetricModeProvider _metricModeProvider;
  std::vector<state::Subscription> _subs;
  std::optional<state::WeekSummary> _summary;
  calendar::WeekCellContent _content;
  Qt::Alignment _align = Qt::AlignLeft;
};

}  // namespace vp
