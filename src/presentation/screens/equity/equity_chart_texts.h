#pragma once
// The texts of the equity charts: axis labels, bottom labels, tooltips and legend entries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/date_time_formatter.h"

namespace vp {

inline constexpr const char* kMixedCurrencyEquityText =
    "Multiple currencies selected.\nChoose one currency to view the equity curve.";

// `cumulativePnl` in money mode, else `cumulativeR`.
double equityY(const EquityCurvePoint& p, bool money);
std::vector<double> equityYs(const std::vector<EquityCurvePoint>& curve, bool money);
// The points' exit times, in order.
std::vector<int64_t> equityExitTimes(const std::vector<EquityCurvePoint>& curve);

// Left axis: formatMoneyAxis with the currency in money mode, formatRAxisLabel otherwise.
std::string equityAxisText(double value, bool money, const std::optional<std::string>& currency);
// The unit line above the chart: the currency's symbol, else its code; none without one.
std::optional<std::string> equityUnitText(bool money, const std::optional<std::string>& currency);

// The single chart's bottom label at `position`: "#n" in last-N mode or without the point,
// else its exit time (time of day on a single-day period, else the compact date).
std::string singleBottomLabel(const EquityCurvePoint* point, int position, bool lastN, bool singleDay,
                              const DateTimeFormatter& f);
// The compare chart's, from the two curves' exit times: the live point's at `position`, else
// the backtest one's, as a compact date; "#n" in last-N mode or when neither curve reaches it.
std::string compareBottomLabel(const std::vector<int64_t>& liveExits, const std::vector<int64_t>& backtestExits,
                               int position, bool lastN, const DateTimeFormatter& f);

// The three tooltip lines of the single chart for the spot at `position` with value `y`.
std::vector<std::string> singleTooltipLines(const EquityCurvePoint* point, int position, double y, bool money,
                                            const std::optional<std::string>& currency, const DateTimeFormatter& f);

// "Live (40) +12.5R", "Backtest (0) +0R", "Live (3) +$1,250.00".
std::string legendText(const std::string& label, const std::vector<EquityCurvePoint>& points, bool money,
                       const std::optional<std::string>& currency);

}  // namespace vp
