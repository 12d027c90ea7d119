#pragma once
// The calendar's share card: one month as a dark painted tile with the month's tiles, a
// miniature calendar of its days and a footer. It reads no provider; everything comes in
// through its inputs, so the dialog's snapshot is all it ever shows.
#include <QWidget>

#include <optional>
#include <string>

#include "domain/statistics/summary_metrics.h"
#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/calendar/calendar_share_card_rules.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"

namespace vp {

class RithmicAttributionStrip;

struct CalendarCardInputs {
  int64_t month = 0;  // local midnight of day 1
  state::MonthDays days;
  state::MonthSummary monthSummary;
  SummaryMetrics metrics;
  state::CalendarDisplaySettings displaySettings;
  DateTimeFormatter formatter;
  QString aspect = QStringLiteral("4:3");
  std::optional<std::string> username;
  calendar::CardMetricSwitches metricSwitches;
  calendar::CardCellSwitches cellSwitches;
  bool isPnl = false;
  std::optional<std::string> currency;
  bool isRithmic = false;
};

class CalendarCardContent : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarCardContent(CalendarCardInputs inputs = {}, QWidget* parent = nullptr);
  void setInputs(CalendarCardInputs inputs);
  const CalendarCardInputs& inputs() const { return _in; }

  // What the painting uses; for tests.
  QColor signColor() const;
  double watermarkOpacity() const;
  QString title() const;
  QString footerName() const;  // "@name"; empty without one
  std::vector<calendar::CardKpi> tiles() const;
  bool showsWeekColumn() const;
  RithmicAttributionStrip* strip() const { return _strip; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CalendarCardInputs _in;
  RithmicAttributionStrip* _strip = nullptr;
};

}  // namespace vp
