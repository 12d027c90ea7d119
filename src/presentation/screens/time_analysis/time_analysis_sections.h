#pragma once
// Which sections of the Time Analysis page can show their view: the data flags of the
// sheet (a column in the template and a value on at least one trade) and, per section,
// the column groups still missing from the template. Pure, so the page's gating is tested
// without building a widget.
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/time_analysis.h"

namespace vp {

struct TimeAnalysisDataFlags {
  bool hasEntryTime = false;
  bool hasEntryDate = false;
  bool hasExitTime = false;
  bool hasSession = false;
  bool hasNetR = false;
  bool hasPnl = false;
  bool hasMetric = false;
  bool operator==(const TimeAnalysisDataFlags&) const = default;
};

enum class TimeAnalysisSection {
  hourlyPerformance,
  hourByDay,
  dayOfWeek,
  totalByDay,
  tradeDuration,
  holdTimeScatter,
  sessionPerformance,
  tradeSequence,
};
inline constexpr int kTimeAnalysisSectionCount = 8;

struct TimeAnalysisSectionData {
  TimeAnalysisSection section = TimeAnalysisSection::hourlyPerformance;
  QString title;
  QString tooltip;  // the section's question; empty when it has none
  bool hasData = false;
  // Groups of display names; a group is satisfied by any one of its columns.
  std::vector<QStringList> missingColumns;
};

struct TimeAnalysisPlan {
  bool noTrades = true;  // only the empty state is shown
  TimeAnalysisDataFlags flags;
  std::vector<TimeAnalysisSectionData> sections;  // page order; empty when noTrades
};

// The display name of a column code in the missing-column badges.
QString _dn(const std::string& code);

TimeAnalysisDataFlags timeAnalysisDataFlags(const std::set<std::string>& columns, const TradeList& trades,
                                            bool money);
TimeAnalysisPlan planTimeAnalysis(const std::set<std::string>& columns, const TradeList& trades, bool money);

// The scatter's left label at `tick`: none at the axis ends; with a positive interval a
// tick within 0.3 × interval of the largest value shows that value, else one within
// 0.3 × interval of the smallest shows that one, else the tick itself.
std::optional<double> scatterLeftLabelValue(double tick, double axisMin, double axisMax, double interval,
                                            double smallest, double largest);
// The duration chart's left label at `tick` (axis from 0 to `axisMax`): none at the top;
// with a positive interval a tick within 0.3 × interval of `largest` shows it.
std::optional<double> durationLeftLabelValue(double tick, double axisMax, double interval, double largest);
// Whether slot `index` of `slotCount` carries its bottom label: all below 13 slots, else
// every k-th, k = ceil(count / 8).
bool durationSlotLabelShown(int index, int slotCount);
// "12m": the minutes rounded to a whole number.
QString wholeMinutesLabel(double minutes);

}  // namespace vp
